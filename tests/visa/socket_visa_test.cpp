#include "bench_text.h"
#include "fake_peer.h"
#include "t530_sim_process.h"
#include "temp_folder.h"
#include "visa/resource_name.h"
#include "visa/socket_visa.h"
#include "visa/stream_io.h"
#include "visa/tracing_visa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace testing_support;
using namespace visa;

const std::string kMeter = "GPIB0::13::INSTR";
// References to the shared header's strings, so no copy is made.
const std::string& kTestSet = kServedTestSet;
const std::string& kTestSetIdentity = kServedTestSetIdentity;

struct ServedBench {
    explicit ServedBench(const std::string& text = ServedBenchText()) : server(folder.write("bench.ini", text)) {}

    // A failed open is recorded but does not stop the test, which goes on with the handle it got.
    ViSession openTestSet()
    {
        ViSession vi = VI_NULL;
        EXPECT_EQ(visa.open(rm, server.socketResource(kTestSet), VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi), VI_SUCCESS);
        return vi;
    }
    std::string query(ViSession vi, const std::string& command, ViStatus* status = nullptr)
    {
        return QueryThrough(visa, vi, command, status);
    }

    // The order of these members matters. The folder must exist before the server is given the
    // path of its file, and visa must be built before rm's initializer opens a manager on it.
    // Destruction runs backwards, so the backend goes before the server process, and the folder
    // last.
    TempFolder folder;
    T530SimProcess server;
    SocketVisa visa;
    ViSession rm = [this] {
        ViSession session = VI_NULL;
        visa.openDefaultRM(&session);
        return session;
    }();
};

// For a refused name, host and port stay empty and are not compared.
struct ResourceCase {
    const char* name;
    bool valid;
    const char* host;
    const char* port;
};

TEST(SocketResourceName, IsReadAsTheStandardWritesIt)
{
    // The interface number may be left out, letter case does not matter, and the brackets of an
    // IPv6 address are taken off: [::1] gives the host ::1. The port must be all digits and in
    // range, so 0, 65536 and 50x are refused, as are an empty host, a host with a semicolon or
    // space, and anything after SOCKET.
    const ResourceCase cases[] = {
        {"TCPIP0::gateway.lab.example::5025::SOCKET", true, "gateway.lab.example", "5025"},
        {"tcpip::10.0.0.7::5025::socket", true, "10.0.0.7", "5025"},
        {"TCPIP3::[::1]::1234::SOCKET", true, "::1", "1234"},
        {"TCPIP0::host::0::SOCKET", false, "", ""},
        {"TCPIP0::host::65536::SOCKET", false, "", ""},
        {"TCPIP0::host::50x::SOCKET", false, "", ""},
        {"TCPIP0::host::5025::INSTR", false, "", ""},
        {"TCPIP0::host;rm -rf::5025::SOCKET", false, "", ""},
        {"TCPIP0::::5025::SOCKET", false, "", ""},
        {"GPIB0::14::INSTR", false, "", ""},
        {"TCPIP0::host::5025::SOCKET::extra", false, "", ""},
    };
    for (const ResourceCase& c : cases) {
        // Names the row in a failure message, since the rows share the same checks.
        SCOPED_TRACE(c.name);
        const std::optional<SocketResource> parsed = parseSocketResource(c.name);
        // An assertion, so that a valid row with no result ends the test before the empty optional
        // is read.
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(parsed->host, c.host);
            EXPECT_EQ(parsed->port, c.port);
        }
    }
}

TEST(SocketVisa, QueriesAnInstrumentLikeAnyBackend)
{
    ServedBench b;
    const ViSession vi = b.openTestSet();
    // Starts as an error, so the success checked below must have been written by the query.
    ViStatus status = VI_ERROR_SYSTEM_ERROR;
    EXPECT_EQ(b.query(vi, "*idn?", &status), kTestSetIdentity + "\n");
    EXPECT_EQ(status, VI_SUCCESS);
    EXPECT_EQ(b.query(vi, "*opt?"), "002 RF Source 2,003 Omniloop\n");
    EXPECT_EQ(b.visa.printLine(vi, "*cls"), VI_SUCCESS);
    EXPECT_EQ(b.query(vi, "syst:err?"), "+0,\"No error\"\n");
    ViAttrState type = 0;
    EXPECT_EQ(b.visa.getAttribute(vi, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_TCPIP);
    // The test set's session is left open on purpose: closing the manager must close it too,
    // leaving no open object.
    EXPECT_EQ(b.visa.close(b.rm), VI_SUCCESS);
    EXPECT_EQ(b.visa.openObjects(), 0u);
    EXPECT_TRUE(b.server.stopAndTakeRejected().empty());
}

TEST(SocketVisa, OpenFailuresHaveTheStandardsStatus)
{
    ServedBench b;
    ViSession vi = VI_NULL;
    // Names that are not valid socket resources are told apart from well-formed ones with nobody
    // behind them, which come back as not found.
    EXPECT_EQ(b.visa.open(b.rm, "TCPIP0::127.0.0.1::99999::SOCKET", 0, 0, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(b.visa.open(b.rm, "GPIB0::14::INSTR", 0, 0, &vi), VI_ERROR_INV_RSRC_NAME);
    // A port nobody listens on: take a free one and give it back.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 from the braces, so bind takes a free one and getsockname reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    EXPECT_EQ(b.visa.open(b.rm, "TCPIP0::127.0.0.1::" + std::to_string(ntohs(address.sin_port)) + "::SOCKET", 0, 0, &vi),
              VI_ERROR_RSRC_NFOUND);
    // The .invalid domain is reserved and does not resolve, so this fails at the name lookup.
    EXPECT_EQ(b.visa.open(b.rm, "TCPIP0::no-such-host.invalid::5025::SOCKET", 0, 0, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, VI_NULL);
    // Starts at 7 so that the zero below shows the failed search wrote the count. The search finds
    // nothing although the bench is being served.
    std::uint32_t count = 7;
    std::string first;
    ViFindList list = 1;
    EXPECT_EQ(b.visa.findRsrc(b.rm, "?*INSTR", &list, &count, &first), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(count, 0u);
}

// A reply past the buffer is cut, its rest dropped whole: the next query gets its own answer.
TEST(SocketVisa, ALongReplyIsCutAndItsRestNeverAnswersTheNextQuery)
{
    const std::string longReply(3000, 'x');
    // Of the 3000 characters, 511 are kept; the other 2489 and the line feed must be gone before
    // the identity is read.
    ServedBench b(ServedBenchText("Fault = kind=given-reply; on=*OPT?; times=1; text=" + longReply + "\n"));
    const ViSession vi = b.openTestSet();
    EXPECT_EQ(b.query(vi, "*opt?"), std::string(511, 'x'));
    EXPECT_EQ(b.query(vi, "*idn?"), kTestSetIdentity + "\n");
}

// A reply that comes after its read timed out is dropped by the next message, as the
// instrument itself would drop an unread reply.
TEST(SocketVisa, AReplyAfterItsTimeOutIsNotTakenAsTheNextAnswer)
{
    ServedBench b(SlowTestSetText("Fault = kind=slow-reply; on=*IDN?; times=1; delay=150\n"));
    const ViSession vi = b.openTestSet();
    // The reply is held back 150 ms, so a 30 ms time-out passes first.
    ASSERT_EQ(b.visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 30), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    b.query(vi, "*idn?", &status);
    EXPECT_EQ(status, VI_ERROR_TMO);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the late reply is here by now
    ASSERT_EQ(b.visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    // Asks something else than before, so a stale identity taken as the answer would show.
    EXPECT_EQ(b.query(vi, "*opt?"), "002 RF Source 2,003 Omniloop\n");
}

// A server that dies while a reply is owed: the new connection the next message needs cannot be
// made, which is the lost connection, at once.
TEST(SocketVisa, AServerThatDiesAfterATimeOutLosesTheConnection)
{
    ServedBench b(SlowTestSetText("Fault = kind=no-reply; on=*IDN?; times=1\n"));
    const ViSession vi = b.openTestSet();
    ASSERT_EQ(b.visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 30), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    b.query(vi, "*idn?", &status);
    EXPECT_EQ(status, VI_ERROR_TMO);
    b.server.kill();
    EXPECT_EQ(b.visa.printLine(vi, "*cls"), VI_ERROR_CONN_LOST);
    EXPECT_EQ(b.visa.clear(vi), VI_ERROR_CONN_LOST);
}

TEST(SocketVisa, AServerThatDiesLosesTheConnectionWithoutAHang)
{
    ServedBench b;
    const ViSession vi = b.openTestSet();
    ASSERT_EQ(b.query(vi, "*idn?"), kTestSetIdentity + "\n");
    b.server.kill();
    const auto start = std::chrono::steady_clock::now();
    ViStatus status = VI_SUCCESS;
    // The loss must be reported by a query and by a plain write alike, both within one second in
    // total.
    b.query(vi, "*idn?", &status);
    EXPECT_EQ(status, VI_ERROR_CONN_LOST);
    EXPECT_EQ(b.visa.printLine(vi, "*cls"), VI_ERROR_CONN_LOST);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    std::string text;
    b.visa.statusDesc(vi, status, &text);
    EXPECT_EQ(text, "VI_ERROR_CONN_LOST: The connection of this session was lost.");
    ViSession again = VI_NULL;
    // With the server gone, a new session fails as for a port nobody listens on.
    EXPECT_EQ(b.visa.open(b.rm, b.server.socketResource(kTestSet), 0, 0, &again), VI_ERROR_RSRC_NFOUND);
}

// A peer that answers each query with the query itself, so an answer shifted by one shows.
std::string echo(const std::string& line)
{
    return "re:" + line + "\n";
}

// A session to a peer the test owns; the peer is used only while constructing, for its resource
// name.
struct PeerSession {
    explicit PeerSession(FakePeer& peer)
    {
        visa.openDefaultRM(&rm);
        EXPECT_EQ(visa.open(rm, peer.resource(), VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi), VI_SUCCESS);
    }
    std::string query(const std::string& command, ViStatus* status = nullptr)
    {
        std::string reply;
        const ViStatus s = visa.queryLine(vi, command, &reply, 512);
        if (status != nullptr)
            *status = s;
        return reply;
    }
    SocketVisa visa;
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
};

// Whatever the peer sends that nobody asked for (a greeting before the first query, an extra line
// after a reply) is dropped before the next message: each query gets its own answer.
TEST(SocketVisa, LinesNobodyAskedForNeverAnswerAQuery)
{
    // Only "b?" brings an extra line. Were it kept, "c?" would be answered with "extra line" and
    // "d?" with "re:c?".
    FakePeer peer([](const std::string& line) { return echo(line) + (line == "b?" ? "extra line\n" : ""); },
                  "Welcome to the gateway\n");
    PeerSession s(peer);
    // Waits up to 200 times 5 ms, one second, for the greeting to be sent. Querying sooner could
    // let it arrive after the dropping and pass for the first answer.
    for (int i = 0; i < 200 && !peer.greeted(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the greeting has arrived by now
    EXPECT_EQ(s.query("a?"), "re:a?\n");
    EXPECT_EQ(s.query("b?"), "re:b?\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(s.query("c?"), "re:c?\n");
    EXPECT_EQ(s.query("d?"), "re:d?\n");
}

// A peer that takes its time over one query: its reply is still on its way when the next message
// goes out, after the read timed out or after a device clear, and never answers that message.
TEST(SocketVisa, AReplyStillOnItsWayNeverAnswersTheNextMessage)
{
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "after a device clear" : "after a time-out");
        FakePeer peer([](const std::string& line) {
            if (line == "slow?")
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return line.back() == '?' ? echo(line) : std::string();
        });
        PeerSession s(peer);
        if (cleared) {
            ASSERT_EQ(s.visa.printLine(s.vi, "slow?"), VI_SUCCESS);
            EXPECT_EQ(s.visa.clear(s.vi), VI_SUCCESS);
        } else {
            ASSERT_EQ(s.visa.setAttribute(s.vi, VI_ATTR_TMO_VALUE, 30), VI_SUCCESS);
            ViStatus status = VI_SUCCESS;
            s.query("slow?", &status);
            EXPECT_EQ(status, VI_ERROR_TMO);
            ASSERT_EQ(s.visa.setAttribute(s.vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
        }
        EXPECT_EQ(s.query("next?"), "re:next?\n");
        EXPECT_EQ(s.visa.printLine(s.vi, "*cls"), VI_SUCCESS);
        EXPECT_EQ(s.query("after?"), "re:after?\n");
        EXPECT_EQ(peer.clients(), 2);  // one new connection, for the message after
    }
}

// Sessions one after another share the one connection to their peer, which is let go, once no
// session uses it, for another program: a peer that serves one client at a time then serves it.
TEST(SocketVisa, TheConnectionKeptBetweenSessionsIsLetGoForAnotherProgram)
{
    FakePeer peer(echo);
    SocketVisa linkwright;
    ViSession rm = VI_NULL;
    linkwright.openDefaultRM(&rm);
    for (const char* query : {"first?", "second?"}) {
        ViSession vi = VI_NULL;
        ASSERT_EQ(linkwright.open(rm, peer.resource(), VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi), VI_SUCCESS);
        EXPECT_EQ(QueryThrough(linkwright, vi, query), std::string("re:") + query + "\n");
        EXPECT_EQ(linkwright.close(vi), VI_SUCCESS);
    }
    EXPECT_EQ(peer.clients(), 1);
    PeerSession companion(peer);
    ASSERT_EQ(companion.visa.setAttribute(companion.vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    companion.query("busy?", &status);
    EXPECT_EQ(status, VI_ERROR_TMO);  // the peer still serves Linkwright
    linkwright.releaseIdleLinks();
    ASSERT_EQ(companion.visa.setAttribute(companion.vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    EXPECT_EQ(companion.query("now?", &status), "re:now?\n");
    EXPECT_EQ(status, VI_SUCCESS);
}

// The trace shows what was dropped, so a babbling peer can be seen.
TEST(SocketVisa, WhatWasDroppedIsInTheTrace)
{
    TempFolder folder;
    IoTrace trace(folder.path() / "trace.txt");
    FakePeer peer(echo, "Welcome\n");
    auto sockets = std::make_unique<SocketVisa>();
    // The wrapper takes over the socket backend and writes to the trace, which the test reads
    // afterwards.
    TracingVisa traced(std::move(sockets), trace);
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    traced.openDefaultRM(&rm);
    ASSERT_EQ(traced.open(rm, peer.resource(), VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi), VI_SUCCESS);
    for (int i = 0; i < 200 && !peer.greeted(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string reply;
    ASSERT_EQ(traced.queryLine(vi, "a?", &reply, 512), VI_SUCCESS);
    EXPECT_EQ(reply, "re:a?\n");
    const std::deque<std::string>& lines = trace.recentLines();
    const auto discarded = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.find("discarded") != std::string::npos; });
    // Stops the test here when nothing was traced as discarded, since the lines below read through
    // the iterator.
    ASSERT_NE(discarded, lines.end()) << testing::PrintToString(lines);
    // The trace writes a line feed as a backslash and an n, hence the doubled backslash.
    EXPECT_NE(discarded->find("Welcome\\n"), std::string::npos) << *discarded;
    EXPECT_NE(discarded + 1, lines.end());
    EXPECT_NE((discarded + 1)->find("viQueryf"), std::string::npos);  // before the call that dropped it
}

// A peer that keeps sending without a line feed cannot hold a read, or the dropping before a
// message, past the session's time-out.
TEST(SocketVisa, ThePeerThatKeepsSendingMeetsTheTimeOut)
{
    // Answers nothing, but its first line starts an endless run of z without a line feed, so a
    // read never finds its end.
    FakePeer peer([](const std::string&) { return std::string(); }, {}, std::string(4096, 'z'));
    PeerSession s(peer);
    // Data keeps coming, so a read that began its 200 ms anew with each chunk would not end; the
    // deadline must cover the whole read.
    ASSERT_EQ(s.visa.setAttribute(s.vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    const auto start = std::chrono::steady_clock::now();
    ViStatus status = VI_SUCCESS;
    s.query("a?", &status);
    EXPECT_EQ(status, VI_ERROR_TMO);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    // Whether the dropping outruns the peer or gives up at the deadline, it ends in time.
    const auto again = std::chrono::steady_clock::now();
    const ViStatus written = s.visa.printLine(s.vi, "b");
    EXPECT_TRUE(written == VI_SUCCESS || written == VI_ERROR_TMO) << written;
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(1000));
    // However much was dropped, the text kept of it is bounded, with 32 characters allowed beyond
    // the limit.
    EXPECT_LE(s.visa.takeDiscarded(s.vi).size(), SocketVisa::kDiscardedKept + 32);
}

// A status byte sent as text is the whole reply, a number from 0 to 255.
TEST(StatusByteFromText, IsTheWholeReplyAsANumberOfEightBits)
{
    const struct {
        const char* reply;
        std::optional<std::uint16_t> statusByte;
    } cases[] = {
        {"16\n", 16}, {"+16\r\n", 16}, {" 0 ", 0}, {"255", 255}, {"256", std::nullopt}, {"-1", std::nullopt},
        {"1e1", std::nullopt}, {"", std::nullopt}, {"12 us", std::nullopt}, {"nan", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(StatusByteFromText(c.reply), c.statusByte);
    }
}

}  // namespace
