#include "sim/server/state_folder.h"
#include "served_power_meter.h"
#include "t530_sim_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace testing_support;


struct RawClient {
    explicit RawClient(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // A reply that never comes fails the test instead of holding it.
        const timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~RawClient() { ::close(fd); }
    void send(const std::string& text) { (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
    // The reply without its line feed; "<none>" when nothing came.
    std::string line()
    {
        std::string text;
        char c = 0;
        while (::recv(fd, &c, 1, 0) == 1) {
            if (c == '\n')
                return text;
            text += c;
        }
        return "<none>";
    }
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    bool connected = false;
};

TEST(T530SimServer, ServesClientsOneAfterAnotherAndForgetsAHalfMessage)
{
    TempFolder folder;
    T530SimProcess server(folder.write("bench.ini", kServedBench));
    EXPECT_EQ(server.listenAddress(), "127.0.0.1");
    const int port = server.port("GPIB0::13::INSTR");
    {
        RawClient leaving(port);
        ASSERT_TRUE(leaving.connected);
        leaving.send("*IDN");  // gone before the rest of the message
    }
    {
        RawClient leaving(port);
        leaving.send("*idn?\n");  // gone before its reply
    }
    {
        // The abandoned reply went into the closed connection; it interrupts nothing.
        RawClient next(port);
        next.send("syst:err?\n");
        EXPECT_EQ(next.line(), "+0,\"No error\"");
    }
    for (int i = 0; i < 50; ++i) {
        RawClient client(port);
        ASSERT_TRUE(client.connected) << i;
        client.send(i % 2 == 0 ? "*idn?\n" : "*cls\r\n*idn?\r\n");
        ASSERT_EQ(client.line(), kServedIdentity) << i;
    }
    // Two clients at once are served side by side.
    RawClient first(port);
    RawClient second(port);
    first.send("*idn?\n");
    second.send("syst:err?\n");
    EXPECT_EQ(first.line(), kServedIdentity);
    EXPECT_EQ(second.line(), "+0,\"No error\"");
    EXPECT_TRUE(server.stopAndTakeRejected().empty());
}

// The emulated adapter's serial poll: of the address it was told last, or of the one given, each
// instrument's own status byte, its unread reply left for "++read".
TEST(T530SimServer, TheAdaptersSerialPollReadsEachInstrumentsStatusByte)
{
    TempFolder folder;
    // The meter answers at once, so its reply is there for the poll that follows its query.
    T530SimProcess server(folder.write("bench.ini", kServedBench + "LatencyMs = 0\n[GPIB0::30::INSTR]\nType = Generic\n"
                                                             "Identity = X,Y,1,1\n"),
                          {"--prologix", "0"});
    RawClient adapter(server.port("prologix"));
    ASSERT_TRUE(adapter.connected);
    adapter.send("++auto 0\n++addr 13\n*idn?\n++spoll\n");
    EXPECT_EQ(adapter.line(), "16\r");
    adapter.send("++spoll 30\n");
    EXPECT_EQ(adapter.line(), "0\r");
    adapter.send("++addr 30\n++spoll 13\n");
    EXPECT_EQ(adapter.line(), "16\r");
    adapter.send("++addr 13\n++read eoi\n");
    EXPECT_EQ(adapter.line(), kServedIdentity);
    // Nobody at 5 answers no poll, and the adapter goes on serving.
    adapter.send("++spoll 5\n++spoll\n");
    EXPECT_EQ(adapter.line(), "0\r");
}

TEST(T530SimServer, StopsCleanlyOnInterruptAndTerminate)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempFolder folder;
        T530SimProcess server(folder.write("bench.ini", kServedBench), {"--transcript", (folder.path() / "t.txt").string()});
        RawClient client(server.port("GPIB0::13::INSTR"));
        client.send("*idn?\nbogus\n");
        ASSERT_EQ(client.line(), kServedIdentity);
        int code = -1;
        const std::vector<std::string> printed = server.stop(&code, signal);
        EXPECT_EQ(code, 0);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.back(), "stopped");
        EXPECT_NE(std::find(printed.begin(), printed.end(), "rejected GPIB0::13::INSTR: bogus (-113, Undefined header)"),
                  printed.end())
            << testing::PrintToString(printed);
        std::FILE* transcript = std::fopen((folder.path() / "t.txt").c_str(), "r");
        ASSERT_NE(transcript, nullptr);
        char first[256] = {};
        ASSERT_NE(std::fgets(first, sizeof first, transcript), nullptr);
        EXPECT_NE(std::string(first).find("write GPIB0::13::INSTR \"*idn?\""), std::string::npos) << first;
        std::fclose(transcript);
    }
}

TEST(T530SimServer, ABrokenBenchFileOrCommandLineIsRefused)
{
    TempFolder folder;
    EXPECT_THROW(T530SimProcess(folder.write("bench.ini", "[GPIB0::13::INSTR]\nType = Toaster\n")), std::runtime_error);
    const std::string usage = T530SimProgram().string() + " --port 70000 > /dev/null 2>&1";
    const int status = std::system(usage.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// One client's huge message costs the server a bounded moment: it is refused as too much data,
// a client of another instrument is answered meanwhile, and the server stops at once on SIGTERM.
TEST(T530SimServer, AHugeMessageFreezesNobody)
{
    TempFolder folder;
    const std::string meter = "GPIB0::13::INSTR";
    const std::string generator = "GPIB0::19::INSTR";
    T530SimProcess server(folder.write(
        "bench.ini", kServedBench + "[" + generator + "]\nType = SignalGenerator\nIdentity = Vantor Instruments,VG4433,US38440567,B.03.10\n"));
    RawClient flooding(server.port(meter));
    std::string huge;
    for (int i = 0; i < 100000; ++i)
        huge += i == 0 ? "*idn?" : ";*idn?";
    huge += "\n";
    const auto start = std::chrono::steady_clock::now();
    flooding.send(huge);
    RawClient other(server.port(generator));
    other.send("*idn?\n");
    EXPECT_EQ(other.line(), "Vantor Instruments,VG4433,US38440567,B.03.10");
    flooding.send("syst:err?\n");
    EXPECT_EQ(flooding.line(), "-223,\"Too much data\"");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // A client that keeps sending commands does not hold the stop either.
    std::string commands;
    for (int i = 0; i < 100000; ++i)
        commands += "*cls\n";
    flooding.send(commands);
    const auto stopping = std::chrono::steady_clock::now();
    int code = -1;
    const std::vector<std::string> printed = server.stop(&code);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(1));
    EXPECT_EQ(code, 0);
    EXPECT_NE(std::find(printed.begin(), printed.end(),
                        "rejected " + meter + ": 100000 commands in one message (-223, Too much data)"),
              printed.end())
        << testing::PrintToString(printed);
}

// Clients waiting for one instrument are served in turn: a client that sends its next query the
// moment it has its reply never keeps the others waiting, nor does it starve a client that
// connects for each query (as the programs' own calls do).
TEST(T530SimServer, WaitingClientsAreServedInTurn)
{
    TempFolder folder;
    T530SimProcess server(folder.write("bench.ini", kServedBench));
    const int port = server.port("GPIB0::13::INSTR");
    constexpr int kLooping = 20;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    std::vector<int> replies(kLooping + 1, 0);
    std::vector<std::thread> clients;
    for (int c = 0; c < kLooping; ++c) {
        clients.emplace_back([&, c] {
            RawClient client(port);
            while (std::chrono::steady_clock::now() < until) {
                client.send("*idn?\n");
                if (client.line() != kServedIdentity)
                    return;
                ++replies[static_cast<std::size_t>(c)];
            }
        });
    }
    clients.emplace_back([&] {
        while (std::chrono::steady_clock::now() < until) {
            RawClient client(port);
            client.send("*idn?\n");
            if (client.line() != kServedIdentity)
                return;
            ++replies[kLooping];
        }
    });
    for (std::thread& client : clients)
        client.join();
    const int most = *std::max_element(replies.begin(), replies.end());
    const int fewest = *std::min_element(replies.begin(), replies.end());
    EXPECT_GE(fewest, 5) << testing::PrintToString(replies);
    EXPECT_GE(fewest * 4, most) << testing::PrintToString(replies);
}

// A client that sends and never reads is dropped once its unread replies pass a bound: it cannot
// grow the server without end, and the others are served meanwhile.
TEST(T530SimServer, AClientThatNeverReadsIsDropped)
{
    TempFolder folder;
    T530SimProcess server(folder.write("bench.ini", kServedBench), {"--speed", "1000"});
    const int port = server.port("GPIB0::13::INSTR");
    RawClient deaf(port);
    // Messages of many queries, each answered by one long reply, at a pace the server keeps up
    // with, so it is the replies that pile up, not the messages.
    std::string queries = "*idn?";
    for (int i = 1; i < 1000; ++i)
        queries += ";*idn?";
    queries += "\n";
    const auto start = std::chrono::steady_clock::now();
    bool dropped = false;
    while (!dropped && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        const ssize_t sent = ::send(deaf.fd, queries.data(), queries.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        dropped = sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(dropped);
    RawClient other(port);
    other.send("*idn?\n");
    EXPECT_EQ(other.line(), kServedIdentity);
}

// A test set that restarts leaves the bus as a power cycle does: a client that sends to it then is
// disconnected (its connection closed, not left without a reply), and one that connects once the
// test set is back is served.
TEST(T530SimServer, AClientOfAnInstrumentOffTheBusIsDisconnected)
{
    TempFolder folder;
    const std::string testSetIdentity = "Vantor Instruments,T5300A,US44010123,A.10.60";
    T530SimProcess server(
        folder.write("bench.ini", "[GPIB0::14::INSTR]\nType = T530\nIdentity = " + testSetIdentity +
                                      "\nTestApplication = K3101A, A.10.60, GSM Mobile Test\n"),
        {"--speed", "1000"});
    const int port = server.port("GPIB0::14::INSTR");
    {
        RawClient client(port);
        client.send("pl13:inst:reboot\n*idn?\n");
        char c = 0;
        EXPECT_EQ(::recv(client.fd, &c, 1, 0), 0);  // closed by the server, before the 5 s limit
    }
    const auto start = std::chrono::steady_clock::now();
    std::string identity;
    while (identity != testSetIdentity && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        RawClient later(port);
        later.send("*idn?\n");
        identity = later.line();
    }
    EXPECT_EQ(identity, testSetIdentity);
}

// A connect-per-command client is not kept waiting by the server's accept queue: every
// connection that waits is taken at once.
TEST(T530SimServer, ConnectionsAreTakenAsFastAsTheyCome)
{
    TempFolder folder;
    T530SimProcess server(folder.write("bench.ini", kServedBench));
    const int port = server.port("GPIB0::13::INSTR");
    auto slowest = std::chrono::steady_clock::duration::zero();
    for (int i = 0; i < 300; ++i) {
        const auto start = std::chrono::steady_clock::now();
        RawClient client(port);
        ASSERT_TRUE(client.connected) << i;
        client.send("*idn?\n");  // and gone before its reply
        slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
    }
    // A connection the accept queue dropped would wait a second for its SYN to be sent again.
    EXPECT_LT(slowest, std::chrono::milliseconds(500));
    RawClient last(port);
    last.send("*idn?\n");
    EXPECT_EQ(last.line(), kServedIdentity);
}

}  // namespace

namespace {

// Installed, the delivered bench's state goes where the installed Linkwright keeps it; any other
// bench file keeps its state beside it.
TEST(T530SimServer, KeepsTheDeliveredBenchsStateInTheUsersDataFolderWhenInstalled)
{
    testing_support::TempFolder root;
    const std::filesystem::path share = root.path() / "usr" / "share" / "linkwright";
    const std::filesystem::path user = root.path() / "user" / "linkwright";
    const std::filesystem::path elsewhere = root.path() / "benches";
    for (const auto& folder : {share, user, elsewhere})
        std::filesystem::create_directories(folder);
    const platform::ProgramFolders installed{share, user};
    const platform::ProgramFolders buildTree{root.path(), root.path()};
    struct Case {
        std::filesystem::path bench;
        platform::ProgramFolders folders;
        std::filesystem::path stateFolder;
    } cases[] = {
        {share / "SimBench.ini", installed, user},
        {share / "." / "SimBench.ini", installed, user},
        {elsewhere / "MyBench.ini", installed, {}},
        {root.path() / "SimBench.ini", buildTree, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::BenchStateFolder(c.bench, c.folders), c.stateFolder) << c.bench;
}

}  // namespace
