// Latency over loopback against the t530-sim server named by T530_SIM_PORT (the test set's
// port): our socket backend, and a bare socket client doing the same exchanges (the floor); with
// T530_SIM_PROLOGIX_PORT, our Prologix backend against t530-sim behind an emulated adapter; with
// T530_SIM_VXI11_PORT, our VXI-11 backend against t530-sim's gateway; with
// T530_GPIB_STANDIN (the linux-gpib stand-in library) and LINKWRIGHT_GPIB_STANDIN_BENCH, our
// linux-gpib backend on it. scripts/bench-sockets.sh starts the servers, runs this and PyVISA's
// side, and prints ratios.
//
// (a) one query on an open session; (b) the instrument layer's Query pattern: open resource
// manager and session, query, "syst:err?", "*cls", close; (c) a write followed by a query.

#include "visa/linux_gpib_visa.h"
#include "visa/prologix_visa.h"
#include "visa/socket_visa.h"
#include "visa/vxi11_visa.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

int serverPort()
{
    const char* port = std::getenv("T530_SIM_PORT");
    if (port == nullptr)
        throw std::runtime_error("set T530_SIM_PORT to the t530-sim test set's port");
    return std::atoi(port);
}

std::string resource() { return "TCPIP0::127.0.0.1::" + std::to_string(serverPort()) + "::SOCKET"; }

// A backend the benchmarks drive, the test set's resource in it, and what it needs to be made.
template <typename Backend>
struct Reach;

template <>
struct Reach<visa::SocketVisa> {
    static std::unique_ptr<visa::SocketVisa> make() { return std::make_unique<visa::SocketVisa>(); }
    static std::string resource() { return ::resource(); }
};

template <>
struct Reach<visa::PrologixVisa> {
    static std::unique_ptr<visa::PrologixVisa> make() { return std::make_unique<visa::PrologixVisa>(); }
    static std::string resource()
    {
        const char* port = std::getenv("T530_SIM_PROLOGIX_PORT");
        if (port == nullptr)
            throw std::runtime_error("set T530_SIM_PROLOGIX_PORT to t530-sim's Prologix adapter port");
        return "PRLGX-TCPIP::127.0.0.1::" + std::string(port) + "::14::INSTR";
    }
};

template <>
struct Reach<visa::Vxi11Visa> {
    static std::uint16_t port()
    {
        const char* port = std::getenv("T530_SIM_VXI11_PORT");
        if (port == nullptr)
            throw std::runtime_error("set T530_SIM_VXI11_PORT to t530-sim's VXI-11 core channel port");
        return static_cast<std::uint16_t>(std::atoi(port));
    }
    static std::unique_ptr<visa::Vxi11Visa> make()
    {
        auto backend = std::make_unique<visa::Vxi11Visa>();
        backend->usePort(resource(), port());
        return backend;
    }
    static std::string resource() { return "TCPIP0::127.0.0.1::gpib0,14::INSTR"; }
};

template <>
struct Reach<visa::LinuxGpibVisa> {
    static std::unique_ptr<visa::LinuxGpibVisa> make()
    {
        const char* library = std::getenv("T530_GPIB_STANDIN");
        if (library == nullptr)
            throw std::runtime_error("set T530_GPIB_STANDIN to the linux-gpib stand-in library");
        return std::make_unique<visa::LinuxGpibVisa>(library);
    }
    static std::string resource() { return "GPIB0::14::INSTR"; }
};

// Times each iteration and reports the median and the 99th percentile in microseconds.
template <typename Exchange>
void timeEach(benchmark::State& state, Exchange&& exchange)
{
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        exchange();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// The bare client: a socket, one send per message, reads up to the line feed.
struct BareClient {
    BareClient()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(serverPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to t530-sim");
    }
    ~BareClient() { ::close(fd); }
    void write(const std::string& message) { (void)::send(fd, message.data(), message.size(), MSG_NOSIGNAL); }
    std::string query(const std::string& message)
    {
        write(message);
        std::string reply;
        char chunk[512];
        while (reply.empty() || reply.back() != '\n') {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                throw std::runtime_error("t530-sim went away");
            reply.append(chunk, static_cast<std::size_t>(got));
        }
        return reply;
    }
    int fd = -1;
};

template <typename Backend>
struct OurSession {
    OurSession()
    {
        visa->openDefaultRM(&rm);
        if (visa->open(rm, Reach<Backend>::resource(), visa::VI_NO_LOCK, visa::VI_TMO_IMMEDIATE, &vi) !=
            visa::VI_SUCCESS)
            throw std::runtime_error("cannot open " + Reach<Backend>::resource());
    }
    ~OurSession() { visa->close(rm); }
    std::unique_ptr<Backend> visa = Reach<Backend>::make();
    visa::ViSession rm = visa::VI_NULL;
    visa::ViSession vi = visa::VI_NULL;
    std::string reply;
};

template <typename Backend>
void QueryOnOpenSession(benchmark::State& state)
{
    OurSession<Backend> s;
    timeEach(state, [&] { s.visa->queryLine(s.vi, "*idn?", &s.reply, 512); });
}

void BareQueryOnOpenSession(benchmark::State& state)
{
    BareClient c;
    timeEach(state, [&] { benchmark::DoNotOptimize(c.query("*idn?\n")); });
}

// The instrument layer's pattern: every query in a session of its own. A backend that keeps its
// link (a Prologix adapter) keeps it between the sessions, as it does in the programs.
template <typename Backend>
void QueryPattern(benchmark::State& state)
{
    const std::unique_ptr<Backend> visa = Reach<Backend>::make();
    const std::string name = Reach<Backend>::resource();
    std::string reply;
    timeEach(state, [&] {
        visa::ViSession rm = visa::VI_NULL;
        visa::ViSession vi = visa::VI_NULL;
        visa->openDefaultRM(&rm);
        visa->open(rm, name, visa::VI_NO_LOCK, visa::VI_TMO_IMMEDIATE, &vi);
        visa->queryLine(vi, "*idn?", &reply, 512);
        visa->queryLine(vi, "syst:err?", &reply, 512);
        visa->printLine(vi, "*cls");
        visa->close(vi);
        visa->close(rm);
    });
}

void BareQueryPattern(benchmark::State& state)
{
    timeEach(state, [&] {
        BareClient c;
        benchmark::DoNotOptimize(c.query("*idn?\n"));
        benchmark::DoNotOptimize(c.query("syst:err?\n"));
        c.write("*cls\n");
    });
}

void OursWriteThenQuery(benchmark::State& state)
{
    OurSession<visa::SocketVisa> s;
    timeEach(state, [&] {
        s.visa->printLine(s.vi, "*cls");
        s.visa->queryLine(s.vi, "syst:err?", &s.reply, 512);
    });
}

void BareWriteThenQuery(benchmark::State& state)
{
    BareClient c;
    timeEach(state, [&] {
        c.write("*cls\n");
        benchmark::DoNotOptimize(c.query("syst:err?\n"));
    });
}

BENCHMARK(QueryOnOpenSession<visa::SocketVisa>)->Name("OursQueryOnOpenSession")->Iterations(5000);
BENCHMARK(BareQueryOnOpenSession)->Iterations(5000);
BENCHMARK(QueryPattern<visa::SocketVisa>)->Name("OursQueryPattern")->Iterations(1000);
BENCHMARK(BareQueryPattern)->Iterations(1000);
BENCHMARK(QueryOnOpenSession<visa::PrologixVisa>)->Name("PrologixQueryOnOpenSession")->Iterations(2000);
BENCHMARK(QueryPattern<visa::PrologixVisa>)->Name("PrologixQueryPattern")->Iterations(500);
BENCHMARK(QueryOnOpenSession<visa::Vxi11Visa>)->Name("Vxi11QueryOnOpenSession")->Iterations(2000);
BENCHMARK(QueryPattern<visa::Vxi11Visa>)->Name("Vxi11QueryPattern")->Iterations(500);
BENCHMARK(QueryOnOpenSession<visa::LinuxGpibVisa>)->Name("LinuxGpibQueryOnOpenSession")->Iterations(2000);
BENCHMARK(QueryPattern<visa::LinuxGpibVisa>)->Name("LinuxGpibQueryPattern")->Iterations(500);
BENCHMARK(OursWriteThenQuery)->Iterations(5000);
BENCHMARK(BareWriteThenQuery)->Iterations(5000);

}  // namespace

BENCHMARK_MAIN();
