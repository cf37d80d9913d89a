// Latency over loopback against the t530-sim server named by T530_SIM_PORT (the test set's
// port): our socket backend, and a bare socket client doing the same exchanges (the floor).
// scripts/bench-sockets.sh starts the server, runs this and PyVISA's side, and prints ratios.
//
// (a) one query on an open session; (b) the instrument layer's Query pattern: open resource
// manager and session, query, "syst:err?", "*cls", close; (c) a write followed by a query.

#include "visa/socket_visa.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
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

struct OurSession {
    OurSession()
    {
        visa.openDefaultRM(&rm);
        if (visa.open(rm, resource(), visa::VI_NO_LOCK, visa::VI_TMO_IMMEDIATE, &vi) != visa::VI_SUCCESS)
            throw std::runtime_error("cannot open " + resource());
    }
    ~OurSession() { visa.close(rm); }
    visa::SocketVisa visa;
    visa::ViSession rm = visa::VI_NULL;
    visa::ViSession vi = visa::VI_NULL;
    std::string reply;
};

void OursQueryOnOpenSession(benchmark::State& state)
{
    OurSession s;
    timeEach(state, [&] { s.visa.queryLine(s.vi, "*idn?", &s.reply, 512); });
}

void BareQueryOnOpenSession(benchmark::State& state)
{
    BareClient c;
    timeEach(state, [&] { benchmark::DoNotOptimize(c.query("*idn?\n")); });
}

void OursQueryPattern(benchmark::State& state)
{
    visa::SocketVisa visa;
    const std::string name = resource();
    std::string reply;
    timeEach(state, [&] {
        visa::ViSession rm = visa::VI_NULL;
        visa::ViSession vi = visa::VI_NULL;
        visa.openDefaultRM(&rm);
        visa.open(rm, name, visa::VI_NO_LOCK, visa::VI_TMO_IMMEDIATE, &vi);
        visa.queryLine(vi, "*idn?", &reply, 512);
        visa.queryLine(vi, "syst:err?", &reply, 512);
        visa.printLine(vi, "*cls");
        visa.close(vi);
        visa.close(rm);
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
    OurSession s;
    timeEach(state, [&] {
        s.visa.printLine(s.vi, "*cls");
        s.visa.queryLine(s.vi, "syst:err?", &s.reply, 512);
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

BENCHMARK(OursQueryOnOpenSession)->Iterations(5000);
BENCHMARK(BareQueryOnOpenSession)->Iterations(5000);
BENCHMARK(OursQueryPattern)->Iterations(1000);
BENCHMARK(BareQueryPattern)->Iterations(1000);
BENCHMARK(OursWriteThenQuery)->Iterations(5000);
BENCHMARK(BareWriteThenQuery)->Iterations(5000);

}  // namespace

BENCHMARK_MAIN();
