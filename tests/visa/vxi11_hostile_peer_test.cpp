// The VXI-11 backend against devices that misbehave: each call ends by the session's time-out
// whatever the peer sends (or does not), a reply longer than asked for is refused without being
// held, the device's errors read as the VISA status that means the same, a message the device
// takes in parts goes in whole, and the next answer is right afterwards.
#include "visa/vxi11_visa.h"
#include "vxi11_peer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace testing_support;
using namespace visa;
using Clock = std::chrono::steady_clock;

// Short, so that rows which run into the time-out finish quickly, yet longer than the 50 and 100
// ms gaps between the trickled sends. A client that restarted its clock at each arriving byte
// would therefore never time out in those rows.
constexpr std::uint32_t kShortTimeoutMs = 300;
// What a call may take beyond its time-out: the RPC's slack, and a generous margin for a loaded
// machine.
constexpr auto kCallBound = std::chrono::milliseconds(kShortTimeoutMs + 1000 + 2000);
// The VISA value for waiting without end. A row that uses it is not held to kCallBound.
constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
const std::string kResource = "TCPIP0::127.0.0.1::inst0::INSTR";

// A peer and a client wired together. The port is set before anything is opened, so the resource
// leads to this peer without a portmapper. The peer is declared before the client and so is
// destroyed after it: the client never outlives the device it talks to.
struct PeerBench {
    explicit PeerBench(Vxi11Peer::Script script) : peer(std::move(script))
    {
        visa.usePort(kResource, peer.port());
        visa.openDefaultRM(&rm);
    }
    ViStatus open(ViSession* vi) { return visa.open(rm, kResource, VI_NO_LOCK, VI_TMO_IMMEDIATE, vi); }

    Vxi11Peer peer;
    Vxi11Visa visa;
    ViSession rm = VI_NULL;
};

// Makes each byte a send of its own, so a record of n bytes takes n times everyMs to arrive. The
// HELLO reply is 48 bytes (4 of record mark, 24 of RPC header, 8 of results, 4 of length, 8 of
// padded data), which at 50 ms takes 2.4 s, far beyond the 300 ms time-out, though no single gap
// comes near it.
std::vector<Vxi11Send> trickled(const std::string& record, int everyMs)
{
    std::vector<Vxi11Send> sends;
    for (const char c : record)
        sends.push_back({std::string(1, c), everyMs});
    return sends;
}

std::uint32_t word(long code)
{
    return static_cast<std::uint32_t>(code);
}

enum class Act { Query, Clear, StatusByte };

// One misbehaviour and what the client must make of it. The script spoils a particular call and
// leaves the others to the sound answer, so the same peer can serve the query that follows.
struct Row {
    const char* peer;
    Vxi11Peer::Script script;
    Act act;
    std::uint32_t timeoutMs;
    ViStatus expected;
    bool nextAnswered;   // whether the peer answers the next query at all
    std::string reply{}; // what the call reads, where it succeeds
};

std::vector<Row> Rows()
{
    // Spoils only the first read on a connection. Returning nullopt hands the call to the sound
    // answer, while returning an empty vector means that nothing at all is sent; the silence row
    // depends on that difference.
    const auto onFirstRead = [](std::function<std::vector<Vxi11Send>(const Vxi11Call&)> answer) {
        return [answer](const Vxi11Call& call, int nth, const std::string&) -> std::optional<std::vector<Vxi11Send>> {
            if (call.procedure == kDeviceRead && nth == 0)
                return answer(call);
            return std::nullopt;
        };
    };
    // Answers the first call of a procedure with fixed result words, the first of them the
    // device's error code. Both arguments are captured by value because the script outlives this
    // call. An empty list gives a valid RPC reply that stops before the error word.
    const auto onFirst = [](std::uint32_t procedure, std::vector<std::uint32_t> results) {
        return [procedure, results](const Vxi11Call& call, int nth,
                                    const std::string&) -> std::optional<std::vector<Vxi11Send>> {
            if (call.procedure == procedure && nth == 0)
                return std::vector<Vxi11Send>{{Vxi11Peer::reply(call.xid, results)}};
            return std::nullopt;
        };
    };
    return {
        {"the right reply a byte every 50 ms", onFirstRead([](const Vxi11Call& call) {
             return trickled(Vxi11Peer::reply(call.xid, {0, kEndReason}, std::string("HELLO\n")), 50);
         }),
         Act::Query, kShortTimeoutMs, VI_ERROR_TMO, true},
        {"replies with another call's id every 100 ms", onFirstRead([](const Vxi11Call& call) {
             std::vector<Vxi11Send> sends;
             // Sixty replies 100 ms apart would last 6 s, so strays keep coming for the whole
             // time-out. The final true drops those still queued when the next call arrives;
             // otherwise that call's own answer would wait behind them.
             for (int i = 0; i < 60; ++i)
                 sends.push_back(
                     {Vxi11Peer::reply(call.xid + 1000, {0, kEndReason}, std::string("HELLO\n")), 100, true});
             return sends;
         }),
         Act::Query, kShortTimeoutMs, VI_ERROR_TMO, true},
        {"every read answered with data and no END",
         [](const Vxi11Call& call, int nth, const std::string& written) -> std::optional<std::vector<Vxi11Send>> {
             // These reads succeed at once, so only a limit on the whole query can end it, not one
             // on each read. The test on the last written message confines this to the first
             // query: once WORLD has been written, reads are answered soundly again.
             if (call.procedure == kDeviceRead && written == "HELLO\n" && nth < 200000)
                 return std::vector<Vxi11Send>{{Vxi11Peer::reply(call.xid, {0, 0}, std::string("x"))}};
             return std::nullopt;
         },
         Act::Query, kShortTimeoutMs, VI_ERROR_TMO, true},
        {"silence", onFirstRead([](const Vxi11Call&) { return std::vector<Vxi11Send>{}; }), Act::Query, kShortTimeoutMs,
         VI_ERROR_TMO, true},
        {"a reply whose data claims 0x7FFFFFF0 bytes", onFirst(kDeviceRead, {0, kEndReason, 0x7FFFFFF0u}), Act::Query,
         kShortTimeoutMs, VI_ERROR_IO, true},
        {"a reply longer than the read asked for", onFirstRead([](const Vxi11Call& call) {
             // The length word and the data agree here, so the record is well formed. It can be
             // refused only by comparing it with the size the read asked for.
             return std::vector<Vxi11Send>{
                 {Vxi11Peer::reply(call.xid, {0, kEndReason}, std::string(call.requestSize + 4000, 'y'))}};
         }),
         Act::Query, kShortTimeoutMs, VI_ERROR_IO, true},
        {"a record that claims 2 GB, sent as fast as it is taken", onFirstRead([](const Vxi11Call& call) {
             std::string start = Vxi11Peer::reply(call.xid, {0, kEndReason}, std::string());
             // The top bit of the mark is left clear, which says that this is not the last
             // fragment. The four bytes are written high byte first, as the mark goes over the
             // wire.
             start[0] = '\x7F'; // the record mark: 0x7FFFFFF0 bytes, and more fragments to come
             start[1] = start[2] = '\xFF';
             start[3] = '\xF0';
             // The last true makes the peer follow these bytes with zeros, so the client is truly
             // offered the data the mark promises and has to give up on the size by itself.
             return std::vector<Vxi11Send>{{start, 0, false, true}};
         }),
         Act::Query, kShortTimeoutMs, VI_ERROR_IO, false},
        {"an infinite time-out and a reply after 1.5 s", onFirstRead([](const Vxi11Call& call) {
             return std::vector<Vxi11Send>{{Vxi11Peer::reply(call.xid, {0, kEndReason}, std::string("HELLO\n")), 1500}};
         }),
         Act::Query, kInfinite, VI_SUCCESS, true, "HELLO\n"},
        {"a read answered with all it asked for and the longest verifier there is",
         onFirstRead([](const Vxi11Call& call) {
             // The largest reply that is still valid: all the data asked for, plus the 400 bytes
             // RPC allows a verifier. A limit on reply size that left no room for the verifier
             // would refuse it.
             return std::vector<Vxi11Send>{
                 {Vxi11Peer::reply(call.xid, {0, kEndReason}, std::string(call.requestSize, 'z'), 400)}};
         }),
         Act::Query, kShortTimeoutMs, VI_SUCCESS, true, std::string(1023, 'z')}, // a byte kept for the NUL
        {"a write refused: locked by another link", onFirst(kDeviceWrite, {11, 0}), Act::Query, kShortTimeoutMs,
         VI_ERROR_RSRC_LOCKED, true},
        {"a write refused: aborted", onFirst(kDeviceWrite, {23, 0}), Act::Query, kShortTimeoutMs, VI_ERROR_ABORT, true},
        {"a write refused: not supported", onFirst(kDeviceWrite, {8, 0}), Act::Query, kShortTimeoutMs,
         VI_ERROR_NSUP_OPER, true},
        {"a write refused: invalid link", onFirst(kDeviceWrite, {4, 0}), Act::Query, kShortTimeoutMs,
         VI_ERROR_CONN_LOST, true},
        {"a clear refused: I/O error", onFirst(kDeviceClear, {17}), Act::Clear, kShortTimeoutMs, VI_ERROR_IO, true},
        {"a clear answered with the longest verifier there is",
         [](const Vxi11Call& call, int nth, const std::string&) -> std::optional<std::vector<Vxi11Send>> {
             // The same check for a call whose result is a single word, where the verifier is far
             // larger than everything else in the reply.
             if (call.procedure == kDeviceClear && nth == 0)
                 return std::vector<Vxi11Send>{{Vxi11Peer::reply(call.xid, {0}, std::nullopt, 400)}};
             return std::nullopt;
         },
         Act::Clear, kShortTimeoutMs, VI_SUCCESS, true},
        {"a write that takes nothing and reports no error", onFirst(kDeviceWrite, {0, 0}), Act::Query, kShortTimeoutMs,
         VI_ERROR_IO, true},
        {"a read refused: the device's time-out", onFirst(kDeviceRead, {15, 0, 0}), Act::Query, kShortTimeoutMs,
         VI_ERROR_TMO, true},
        {"a clear refused: not supported", onFirst(kDeviceClear, {8}), Act::Clear, kShortTimeoutMs, VI_ERROR_NSUP_OPER,
         true},
        {"a clear given no reply", onFirst(kDeviceClear, {}), Act::Clear, kShortTimeoutMs, VI_ERROR_IO, true},
        {"a status byte refused: locked", onFirst(kDeviceReadStb, {word(11), 0}), Act::StatusByte, kShortTimeoutMs,
         VI_ERROR_RSRC_LOCKED, true},
        {"a status byte trickled a byte every 50 ms",
         [](const Vxi11Call& call, int nth, const std::string&) -> std::optional<std::vector<Vxi11Send>> {
             // This reply is 36 bytes long, so at 50 ms a byte it takes 1.8 s against a time-out
             // of 300 ms.
             if (call.procedure == kDeviceReadStb && nth == 0)
                 return trickled(Vxi11Peer::reply(call.xid, {0, 0x42}), 50);
             return std::nullopt;
         },
         Act::StatusByte, kShortTimeoutMs, VI_ERROR_TMO, true},
    };
}

// Runs the row's call and returns its status. The reply is emptied first, so text from an earlier
// call cannot pass for this one's. A clear leaves it empty, and a status byte is given as decimal
// text.
ViStatus Perform(Vxi11Visa& visa, ViSession vi, Act act, std::string* reply)
{
    reply->clear();
    if (act == Act::Clear)
        return visa.clear(vi);
    if (act == Act::StatusByte) {
        std::uint16_t statusByte = 0;
        const ViStatus status = visa.readStb(vi, &statusByte);
        *reply = std::to_string(statusByte);
        return status;
    }
    // The peer sees "HELLO\n", since the line end is added on the way out; scripts and
    // expectations include it. The limit of 1024 counts the closing NUL, so at most 1023
    // characters come back.
    return visa.queryLine(vi, "HELLO", reply, 1024);
}

TEST(Vxi11HostilePeer, EachCallEndsByItsTimeOutWithItsStatusAndTheNextAnswerIsRight)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.peer);
        // A fresh peer and session for each row, so that calls are counted from zero and nothing
        // queued by one row reaches the next.
        PeerBench b(row.script);
        ViSession vi = VI_NULL;
        ASSERT_EQ(b.open(&vi), VI_SUCCESS);
        ASSERT_EQ(b.visa.setAttribute(vi, VI_ATTR_TMO_VALUE, row.timeoutMs), VI_SUCCESS);
        std::string reply;
        const auto start = Clock::now();
        EXPECT_EQ(Perform(b.visa, vi, row.act, &reply), row.expected);
        const auto took = Clock::now() - start;
        if (row.timeoutMs != kInfinite) {
            EXPECT_LT(took, kCallBound);
        }
        // Rows that succeed without text to compare, such as the clear, leave Row::reply empty and
        // are judged by status alone.
        if (row.expected == VI_SUCCESS && !row.reply.empty()) {
            EXPECT_EQ(reply, row.reply);
        }
        if (row.nextAnswered) {
            // The same session is used again, so this shows that it recovered. The time-out is
            // raised because the peer sends in order: the rest of a trickled reply, about 2 s of
            // it, may still go out before the new answer.
            ASSERT_EQ(b.visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 8000), VI_SUCCESS);
            EXPECT_EQ(b.visa.queryLine(vi, "WORLD", &reply, 1024), VI_SUCCESS);
            EXPECT_EQ(reply, "WORLD\n");
            std::uint16_t statusByte = 0;
            EXPECT_EQ(b.visa.readStb(vi, &statusByte), VI_SUCCESS);
            EXPECT_EQ(statusByte, 0x42);
        }
        EXPECT_EQ(b.visa.close(vi), VI_SUCCESS);
    }
}

// A device that takes only part of a device_write is sent the rest (each part ends the message,
// so each carries END); a message longer than the device takes at once goes in parts, END on the
// last only.
TEST(Vxi11HostilePeer, AMessageTheDeviceTakesInPartsGoesInWhole)
{
    // Accepts at most 4 bytes of each write. Messages containing a lower-case 'a' are left to the
    // sound answer, which takes them whole, so the two ways of splitting are tested apart; the
    // capital A in MEAS does not match.
    PeerBench b([](const Vxi11Call& call, int, const std::string&) -> std::optional<std::vector<Vxi11Send>> {
        constexpr std::size_t kTaken = 4;
        if (call.procedure == kDeviceWrite && call.data.find('a') == std::string::npos)
            return std::vector<Vxi11Send>{
                {Vxi11Peer::reply(call.xid, {0, static_cast<std::uint32_t>(std::min(call.data.size(), kTaken))})}};
        return std::nullopt;
    });
    ViSession vi = VI_NULL;
    ASSERT_EQ(b.open(&vi), VI_SUCCESS);
    // With its line end this is 2501 bytes. The sound link reply allows 1024 bytes a write, so it
    // goes as 1024, 1024 and 453.
    const std::string longMessage(2500, 'a');
    ASSERT_EQ(b.visa.printLine(vi, "MEAS:POW?"), VI_SUCCESS);
    ASSERT_EQ(b.visa.printLine(vi, longMessage), VI_SUCCESS);
    std::vector<std::string> parts;
    std::vector<std::uint32_t> ends;
    // The peer records a call before it answers it, so both messages are fully listed once
    // printLine has returned.
    for (const Vxi11Call& call : b.peer.calls())
        if (call.procedure == kDeviceWrite) {
            parts.push_back(call.data);
            ends.push_back(call.flags & kEndFlag);
        }
    // The 10 bytes of the first message lose 4 at a time: 10 are offered, then 6, then the last 2,
    // which are taken whole.
    EXPECT_EQ(parts, (std::vector<std::string>{"MEAS:POW?\n", ":POW?\n", "?\n", std::string(1024, 'a'),
                                               std::string(1024, 'a'), std::string(452, 'a') + "\n"}));
    EXPECT_EQ(ends, (std::vector<std::uint32_t>{kEndFlag, kEndFlag, kEndFlag, 0, 0, kEndFlag}));
}

// cancelPending cuts a call off (the program ending) however long its time-out.
TEST(Vxi11HostilePeer, CancelPendingCutsOffACall)
{
    // Every read goes unanswered, not just the first, so the query has nothing to end it but its
    // time-out or the cancel.
    PeerBench b([](const Vxi11Call& call, int, const std::string&) -> std::optional<std::vector<Vxi11Send>> {
        if (call.procedure == kDeviceRead)
            return std::vector<Vxi11Send>{};
        return std::nullopt;
    });
    ViSession vi = VI_NULL;
    ASSERT_EQ(b.open(&vi), VI_SUCCESS);
    // Far above the 20 s checked below, so a call that merely ran out its time could not pass.
    ASSERT_EQ(b.visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 60000), VI_SUCCESS);
    // Waits until the peer has received the read, so that the cancel meets a call in progress and
    // not one yet to start. The wait is limited to 1000 steps of 5 ms, after which it cancels
    // anyway.
    std::thread quit([&b] {
        for (int i = 0; i < 1000 && b.peer.callsOf(kDeviceRead) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        b.visa.cancelPending();
    });
    const auto start = Clock::now();
    std::string reply;
    EXPECT_EQ(b.visa.queryLine(vi, "HELLO", &reply, 1024), VI_ERROR_TMO);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    // The thread uses the bench by reference and must be done before the bench is destroyed.
    quit.join();
}

// Opening finds the core channel through the portmapper, and ends by the default time-out
// whatever the portmapper or the device does.
TEST(Vxi11HostilePeer, OpeningEndsByItsTimeOut)
{
    Vxi11Peer device;
    // Plays the portmapper: it answers a port lookup with the given port, where 0 means that the
    // program is not registered, and stays silent for anything else.
    const auto mapperAnswering = [](std::uint32_t port) {
        return [port](const Vxi11Call& call, int, const std::string&) -> std::optional<std::vector<Vxi11Send>> {
            constexpr std::uint32_t kGetPort = 3;
            if (call.procedure == kGetPort)
                return std::vector<Vxi11Send>{{Vxi11Peer::reply(call.xid, {port})}};
            return std::vector<Vxi11Send>{};
        };
    };
    const auto silent = [](const Vxi11Call&, int, const std::string&) -> std::optional<std::vector<Vxi11Send>> {
        return std::vector<Vxi11Send>{};
    };
    // Refuses the link with the given error. The other words keep the shape of a full create_link
    // reply: link id, abort port and largest write.
    const auto linkRefused = [](std::uint32_t error) {
        return [error](const Vxi11Call& call, int, const std::string&) -> std::optional<std::vector<Vxi11Send>> {
            return std::vector<Vxi11Send>{{Vxi11Peer::reply(call.xid, {error, 0, 0, 1024})}};
        };
    };
    // Each case scripts either the portmapper or the core channel. An empty portmapper script is
    // what tells the loop to set the port directly.
    struct Case {
        const char* what;
        Vxi11Peer::Script portmapper;
        Vxi11Peer::Script core; // when no portmapper: the device at a port of the settings
        ViStatus expected;
    } cases[] = {
        {"a portmapper that names the core channel", mapperAnswering(device.port()), {}, VI_SUCCESS},
        {"a portmapper that knows no core channel", mapperAnswering(0), {}, VI_ERROR_RSRC_NFOUND},
        {"a silent portmapper", silent, {}, VI_ERROR_TMO},
        {"a device that never answers create_link", {}, silent, VI_ERROR_TMO},
        {"a device locked by another link", {}, linkRefused(11), VI_ERROR_RSRC_LOCKED},
        {"a device not accessible", {}, linkRefused(3), VI_ERROR_RSRC_NFOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vxi11Peer mapper(c.portmapper);
        Vxi11Peer core(c.core);
        Vxi11Visa visa(mapper.port());
        if (!c.portmapper)
            visa.usePort(kResource, core.port());
        ViSession rm = VI_NULL;
        visa.openDefaultRM(&rm);
        ViSession vi = VI_NULL;
        const auto start = Clock::now();
        EXPECT_EQ(visa.open(rm, kResource, VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi), c.expected);
        // The session's time-out attribute can be set only once there is a session, so opening is
        // held to the default one.
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kDefaultTimeoutMs + 1000 + 2000));
        // The handle must be set exactly when opening succeeds; a failed open leaves it VI_NULL.
        EXPECT_EQ(vi == VI_NULL, c.expected != VI_SUCCESS);
    }
}

// A core channel whose accept queue is full takes no connection: opening gives up by its time-out.
TEST(Vxi11HostilePeer, OpeningAChannelWhoseAcceptQueueIsFullEndsByItsTimeOut)
{
    // The server is never started, so nothing accepts and its queue is never drained.
    LoopbackServer full(0);
    std::vector<int> waiting;
    // More connections than the queue has room for. The sockets do not block, so the loop goes on
    // although most connects cannot complete, and their results are ignored for that reason.
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(full.port()));
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Kept open until the client has given up, since they are what holds the queue full.
        waiting.push_back(fd);
    }
    Vxi11Visa visa;
    visa.usePort(kResource, static_cast<std::uint16_t>(full.port()));
    ViSession rm = VI_NULL;
    visa.openDefaultRM(&rm);
    ViSession vi = VI_NULL;
    const auto start = Clock::now();
    EXPECT_EQ(visa.open(rm, kResource, VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi), VI_ERROR_TMO);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kDefaultTimeoutMs + 1000 + 2000));
    for (const int fd : waiting)
        ::close(fd);
}

} // namespace
