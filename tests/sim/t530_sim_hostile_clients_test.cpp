// Clients that misbehave against every mode of the t530-sim server: beside each, a well-behaved
// client is still served in its time, the server's memory stays bounded, and SIGTERM stops it at
// once.

#include "served_power_meter.h"
#include "t530_sim_process.h"
#include "temp_folder.h"
#include "vxi11_rpc_test_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <netinet/in.h>
#include <poll.h>
#include <rpc/pmap_prot.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;


enum class Mode { Vxi11, Prologix, Sockets };

std::vector<std::string> ServerArguments(Mode mode)
{
    switch (mode) {
    case Mode::Vxi11:
        return {"--vxi11", "0", "--portmapper", "0"};
    case Mode::Prologix:
        return {"--prologix", "0"};
    case Mode::Sockets:
        break;
    }
    return {};
}

int ServedPort(const T530SimProcess& server, Mode mode)
{
    return mode == Mode::Vxi11 ? server.port("vxi11") : mode == Mode::Prologix ? server.port("prologix") : server.port("GPIB0::13::INSTR");
}

long ResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return -1;
}

// The portmapper's answer over UDP to GETPORT of the core channel over TCP; 0 when none came.
std::uint32_t CorePortOverUdp(int portmapperPort)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(portmapperPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string record = RpcCallRecord(7, 100000, 2, 3, Xdr(xdr_pmap, pmap{DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, 0}));
    const std::string datagram = record.substr(4);  // no record marks on UDP
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    pollfd p{fd, POLLIN, 0};
    char reply[512] = {};
    const ssize_t got = ::poll(&p, 1, 5000) > 0 ? ::recv(fd, reply, sizeof reply, 0) : -1;
    ::close(fd);
    if (got != 28)
        return 0;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(reply[26])) << 8 | static_cast<unsigned char>(reply[27]);
}

// A well-behaved client's identity query, as each mode is driven.
std::string WellBehavedIdentity(const T530SimProcess& server, Mode mode)
{
    if (mode == Mode::Vxi11) {
        const std::uint32_t core = CorePortOverUdp(server.port("portmapper"));
        if (core != static_cast<std::uint32_t>(server.port("vxi11")))
            return "<portmapper told " + std::to_string(core) + ">";
        RawRpcClient client(static_cast<int>(core));
        long error = -1;
        const long lid = client.createLink("gpib0,13", false, &error);
        if (lid < 0)
            return "<no link: " + std::to_string(error) + ">";
        const long written = client.write(lid, "*IDN?\n");
        if (written != 0)
            return "<not written: " + std::to_string(written) + ">";
        return client.read(lid, 1024);
    }
    RawRpcClient client(ServedPort(server, mode));
    client.send(mode == Mode::Prologix ? "++addr 13\n*idn?\n" : "*idn?\n");
    std::string line;
    char c = 0;
    pollfd p{client.fd(), POLLIN, 0};
    while (::poll(&p, 1, 5000) > 0 && ::recv(client.fd(), &c, 1, 0) == 1) {
        line += c;
        if (c == '\n')
            break;
    }
    return line;
}

// A hostile client's doing; what it keeps open stays open while the others are served.
using Hostile = std::vector<std::unique_ptr<RawRpcClient>>;

RawRpcClient& Connect(Hostile* hostile, int port, int limitMs = 5000)
{
    hostile->push_back(std::make_unique<RawRpcClient>(port, limitMs));
    return *hostile->back();
}

struct HostileRow {
    const char* name;
    Mode mode;
    std::function<void(const T530SimProcess&, Hostile*)> act;
    // The server drops the hostile client (else it is kept, and served when it behaves).
    bool dropped;
    // One client at a time: the well-behaved one is served once the hostile one is dropped.
    bool servedBeside;
};

void Vxi11ReadThatWaits(const T530SimProcess& server, Hostile* hostile)
{
    RawRpcClient& c = Connect(hostile, server.port("vxi11"));
    const long lid = c.createLink("gpib0,13");
    c.send(RpcCallRecord(99, DEVICE_CORE, DEVICE_CORE_VERSION, 12, Xdr(xdr_Device_ReadParms, Device_ReadParms{lid, 1024, 20000, 0, 0, 0})));
}

void Vxi11NeverReadsItsReplies(const T530SimProcess& server, Hostile* hostile)
{
    RawRpcClient& c = Connect(hostile, server.port("vxi11"), 300);
    const long lid = c.createLink("gpib0,13");
    // More replies than the connection's buffers hold.
    const std::string poll = RpcCallRecord(100, DEVICE_CORE, DEVICE_CORE_VERSION, 13,
                                           Xdr(xdr_Device_GenericParms, Device_GenericParms{lid, 0, 0, 1000}));
    std::string polls;
    for (int i = 0; i < 20000; ++i)
        polls += poll;
    for (int round = 0; round < 20 && c.send(polls); ++round) {
    }
}

void Vxi11TrickledMark(const T530SimProcess& server, Hostile* hostile)
{
    Connect(hostile, server.port("vxi11")).send(std::string(1, '\x80'));
    Connect(hostile, server.port("portmapper")).send(std::string(1, '\x80'));
}

// A device_write whose record claims `claimed` bytes of data, of which the client sends `sent` (and
// then waits).
void Vxi11WriteOf(std::uint32_t claimed, std::size_t sent, const T530SimProcess& server, Hostile* hostile)
{
    RawRpcClient& c = Connect(hostile, server.port("vxi11"), 300);
    const long lid = c.createLink("gpib0,13");
    const std::string parameters = XdrWord(static_cast<std::uint32_t>(lid)) + XdrWord(1000) + XdrWord(0) +
                                   XdrWord(DEVICE_FLAG_END) + XdrWord(claimed);
    const std::string head = RpcCallRecord(9, DEVICE_CORE, DEVICE_CORE_VERSION, 11, parameters).substr(4);
    c.send(XdrWord(0x80000000u | static_cast<std::uint32_t>(head.size() + claimed)) + head);
    const std::string chunk(1024 * 1024, 'x');
    for (std::size_t at = 0; at < sent && c.send(chunk.substr(0, std::min(chunk.size(), sent - at))); at += chunk.size()) {
    }
}

void Vxi11IdleConnections(const T530SimProcess& server, Hostile* hostile)
{
    for (int i = 0; i < 1500; ++i)
        Connect(hostile, server.port("vxi11"));
}

void PrologixLineWithNoEnd(const T530SimProcess& server, Hostile* hostile)
{
    Connect(hostile, server.port("prologix"), 300).send(std::string(8 * 1024 * 1024, 'A'));
}

void PrologixNeverReads(const T530SimProcess& server, Hostile* hostile)
{
    // Each answered at once, more than the connection's buffers hold.
    std::string queries;
    for (int i = 0; i < 100000; ++i)
        queries += "++ver\n";
    // Until the adapter takes no more: it is then held by the replies it cannot send.
    RawRpcClient& c = Connect(hostile, server.port("prologix"), 300);
    for (int round = 0; round < 50 && c.send(queries); ++round) {
    }
}

void SocketsLineWithNoEnd(const T530SimProcess& server, Hostile* hostile)
{
    Connect(hostile, server.port("GPIB0::13::INSTR"), 300).send(std::string(8 * 1024 * 1024, 'A'));
}

// Whether the process ended within `limitMs`, without reaping it.
bool EndsWithin(pid_t pid, int limitMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (Clock::now() < deadline) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        ::usleep(10000);
    }
    return false;
}

// A sanitized server keeps what it freed in quarantine for a while: with a small one, what is
// measured is what it holds. For the servers started meanwhile.
struct SmallQuarantine {
    SmallQuarantine()
    {
        const char* options = std::getenv("ASAN_OPTIONS");
        if (options != nullptr)
            before = options;
        ::setenv("ASAN_OPTIONS", (before.value_or("") + ":quarantine_size_mb=4").c_str(), 1);
    }
    ~SmallQuarantine()
    {
        if (before)
            ::setenv("ASAN_OPTIONS", before->c_str(), 1);
        else
            ::unsetenv("ASAN_OPTIONS");
    }
    SmallQuarantine(const SmallQuarantine&) = delete;
    SmallQuarantine& operator=(const SmallQuarantine&) = delete;
    std::optional<std::string> before;
};

class HostileClients : public testing::TestWithParam<HostileRow> {};

TEST_P(HostileClients, FreezeNobodyHoldNoMemoryAndNeverHoldTheStop)
{
    const HostileRow& row = GetParam();
    const SmallQuarantine measurable;
    TempFolder folder;
    T530SimProcess server(folder.write("bench.ini", kServedBench), ServerArguments(row.mode));
    const long before = ResidentKb(server.pid());
    Hostile hostile;
    row.act(server, &hostile);
    if (row.dropped) {
        for (const std::unique_ptr<RawRpcClient>& client : hostile)
            EXPECT_TRUE(client->closedByServer());
    }
    if (row.servedBeside || row.dropped) {
        const auto start = Clock::now();
        EXPECT_EQ(WellBehavedIdentity(server, row.mode), kServedIdentity + "\n");
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    }
    // A few MiB of buffers beside what the bench holds, not what the client sent or claimed.
    EXPECT_LT(ResidentKb(server.pid()) - before, 48 * 1024);
    ::kill(server.pid(), SIGTERM);
    EXPECT_TRUE(EndsWithin(server.pid(), 3000));
    hostile.clear();
    int code = -1;
    const std::vector<std::string> printed = server.stop(&code);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(printed.empty() || printed.back() != "stopped") << testing::PrintToString(printed);
}

INSTANTIATE_TEST_SUITE_P(
    EveryServerMode, HostileClients,
    testing::Values(HostileRow{"Vxi11ReadThatWaits20Seconds", Mode::Vxi11, Vxi11ReadThatWaits, false, true},
                    HostileRow{"Vxi11NeverReadsItsReplies", Mode::Vxi11, Vxi11NeverReadsItsReplies, false, true},
                    HostileRow{"Vxi11TrickledRecordMarks", Mode::Vxi11, Vxi11TrickledMark, false, true},
                    HostileRow{"Vxi11RecordClaiming2GB", Mode::Vxi11,
                               [](const T530SimProcess& s, Hostile* h) { Vxi11WriteOf(0x7FFFFF00u, 1024, s, h); }, true, true},
                    HostileRow{"Vxi11Write300MB", Mode::Vxi11,
                               [](const T530SimProcess& s, Hostile* h) { Vxi11WriteOf(300u << 20, 300u << 20, s, h); }, true, true},
                    HostileRow{"Vxi11ManyIdleConnections", Mode::Vxi11, Vxi11IdleConnections, false, true},
                    HostileRow{"PrologixLineWithNoEnd", Mode::Prologix, PrologixLineWithNoEnd, true, false},
                    HostileRow{"PrologixNeverReads", Mode::Prologix, PrologixNeverReads, false, false},
                    HostileRow{"SocketsLineWithNoEnd", Mode::Sockets, SocketsLineWithNoEnd, true, true}),
    [](const testing::TestParamInfo<HostileRow>& row) { return std::string(row.param.name); });

// A client that reads its replies late is waited for, not dropped: it is given every one.
TEST(PrologixAdapterServer, AClientThatReadsLateIsGivenEveryReply)
{
    TempFolder folder;
    T530SimProcess server(folder.write("bench.ini", kServedBench), {"--prologix", "0"});
    RawRpcClient client(server.port("prologix"));
    constexpr int kQueries = 200000;
    std::string queries;
    for (int i = 0; i < kQueries; ++i)
        queries += "++ver\n";
    // Sent while the replies pile up unread until the adapter finds the client's buffers full.
    bool sent = false;
    std::thread sender([&] { sent = client.send(queries); });
    ::usleep(500 * 1000);
    std::string received;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    int lines = 0;
    while (lines < kQueries && Clock::now() < deadline) {
        pollfd p{client.fd(), POLLIN, 0};
        char chunk[65536];
        const ssize_t got = ::poll(&p, 1, 1000) > 0 ? ::recv(client.fd(), chunk, sizeof chunk, 0) : -1;
        if (got <= 0)
            break;
        lines += static_cast<int>(std::count(chunk, chunk + got, '\n'));
    }
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(lines, kQueries);
}

}  // namespace
