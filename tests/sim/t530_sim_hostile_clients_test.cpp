// Clients that misbehave against every mode of the t530-sim server: beside each, a well-behaved
// client is still served in its time, the server's memory stays bounded, and SIGTERM stops it at
// once.

#include "served_power_meter.h"
#include "t530_sim_process.h"
#include "temp_folder.h"
#include "vxi11_rpc_test_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <rpc/pmap_prot.h>
#include <sys/socket.h>
#include <sys/wait.h>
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
    std::string polls;
    for (int i = 0; i < 20000; ++i)
        polls += RpcCallRecord(static_cast<std::uint32_t>(100 + i), DEVICE_CORE, DEVICE_CORE_VERSION, 13,
                               Xdr(xdr_Device_GenericParms, Device_GenericParms{lid, 0, 0, 1000}));
    c.send(polls);  // until the server takes no more
}

void Vxi11TrickledMark(const T530SimProcess& server, Hostile* hostile)
{
    Connect(hostile, server.port("vxi11")).send(std::string(1, '\x80'));
    Connect(hostile, server.port("portmapper")).send(std::string(1, '\x80'));
}

void Vxi11RecordOf(std::uint32_t claimed, const T530SimProcess& server, Hostile* hostile)
{
    RawRpcClient& c = Connect(hostile, server.port("vxi11"), 300);
    c.send(XdrWord(0x80000000u | claimed) + std::string(64 * 1024 * 1024, 'x'));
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
    std::string queries = "++addr 13\n++auto 1\n";
    for (int i = 0; i < 200000; ++i)
        queries += "*idn?\n";
    Connect(hostile, server.port("prologix"), 300).send(queries);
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

class HostileClients : public testing::TestWithParam<HostileRow> {};

TEST_P(HostileClients, FreezeNobodyHoldNoMemoryAndNeverHoldTheStop)
{
    const HostileRow& row = GetParam();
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
                               [](const T530SimProcess& s, Hostile* h) { Vxi11RecordOf(0x7FFFFFF0u, s, h); }, true, true},
                    HostileRow{"Vxi11Write300MB", Mode::Vxi11,
                               [](const T530SimProcess& s, Hostile* h) { Vxi11RecordOf(300u << 20, s, h); }, true, true},
                    HostileRow{"Vxi11ManyIdleConnections", Mode::Vxi11, Vxi11IdleConnections, false, true},
                    HostileRow{"PrologixLineWithNoEnd", Mode::Prologix, PrologixLineWithNoEnd, true, false},
                    HostileRow{"PrologixNeverReads", Mode::Prologix, PrologixNeverReads, false, false},
                    HostileRow{"SocketsLineWithNoEnd", Mode::Sockets, SocketsLineWithNoEnd, true, true}),
    [](const testing::TestParamInfo<HostileRow>& row) { return std::string(row.param.name); });

}  // namespace
