// Peers that answer late or add lines nobody asked for, behind each stream backend (a raw socket,
// a Prologix adapter): whatever they do, every query gets its own answer or its time-out, never
// the line before.
#include "line_peer.h"
#include "visa/prologix_visa.h"
#include "visa/socket_visa.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace testing_support;
using namespace visa;

struct Backend {
    const char* name;
    LinePeer::Form form;
};

const Backend kBackends[] = {{"Socket", LinePeer::Form::Socket}, {"Adapter", LinePeer::Form::Adapter}};

std::unique_ptr<Visa> backendFor(LinePeer::Form form)
{
    if (form == LinePeer::Form::Socket)
        return std::make_unique<SocketVisa>();
    return std::make_unique<PrologixVisa>();
}

struct LinePeerSession {
    explicit LinePeerSession(LinePeer& peer, LinePeer::Form form) : visa(backendFor(form))
    {
        visa->openDefaultRM(&rm);
        EXPECT_EQ(visa->open(rm, peer.resource(), VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi), VI_SUCCESS);
    }
    std::string query(const std::string& command, std::uint32_t timeoutMs, ViStatus* status)
    {
        EXPECT_EQ(visa->setAttribute(vi, VI_ATTR_TMO_VALUE, timeoutMs), VI_SUCCESS);
        std::string reply;
        *status = visa->queryLine(vi, command, &reply, 512);
        return reply;
    }
    std::unique_ptr<Visa> visa;
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
};

constexpr std::uint32_t kGivenUpAfterMs = 100;
constexpr std::uint32_t kTimeoutMs = 3000;
// Far more than a read on the loopback takes, so only a read held past its time-out passes it.
constexpr auto kLongestTimedOutRead = std::chrono::milliseconds(kGivenUpAfterMs + 1500);

// Waits, bounded, until the peer has handed `count` stray lines to its TCP stack.
void awaitStrays(const LinePeer& peer, int count)
{
    for (int i = 0; i < 2000 && peer.straysSent() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(peer.straysSent(), count);
}

// Each query gets its own answer, in time.
void expectOwnAnswers(LinePeerSession& s, std::initializer_list<std::string> queries)
{
    for (const std::string& query : queries) {
        SCOPED_TRACE(query);
        ViStatus status = VI_ERROR_SYSTEM_ERROR;
        EXPECT_EQ(s.query(query, kTimeoutMs, &status), "re:" + query + "\n");
        EXPECT_EQ(status, VI_SUCCESS);
    }
}

class LateAndStrayLines : public testing::TestWithParam<Backend> {};

// An instrument that sends its answer a character at a time, finishing well after the read gave
// up (an adapter's ++read_tmo_ms is a wait for each character, so it keeps passing them on): the
// queries after it each get their own answer.
TEST_P(LateAndStrayLines, AnAnswerFinishedAfterItsTimeOutNeverAnswersTheNextQuery)
{
    LinePeer peer({GetParam().form, "SLOW?", 30, {}, 0});
    LinePeerSession s(peer, GetParam().form);
    ViStatus status = VI_SUCCESS;
    const auto start = std::chrono::steady_clock::now();
    s.query("SLOW?", kGivenUpAfterMs, &status);
    EXPECT_EQ(status, VI_ERROR_TMO);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kLongestTimedOutRead);
    expectOwnAnswers(s, {"HELLO?", "WORLD?", "AGAIN?"});
}

// The next query may time out too, its request stuck behind the slow answer (behind an adapter,
// the mark of its read comes late as well); once everything has come, the queries after them
// get their own answers.
TEST_P(LateAndStrayLines, TwoReadsGivenUpInARowNeverAnswerTheQueriesAfterThem)
{
    LinePeer peer({GetParam().form, "SLOW?", 30, {}, 0});
    LinePeerSession s(peer, GetParam().form);
    ViStatus status = VI_SUCCESS;
    s.query("SLOW?", kGivenUpAfterMs, &status);
    EXPECT_EQ(status, VI_ERROR_TMO);
    const std::string stuck = s.query("STUCK?", kGivenUpAfterMs, &status);
    if (status == VI_SUCCESS)  // a new connection, on sockets, may get through in time
        EXPECT_EQ(stuck, "re:STUCK?\n");
    else
        EXPECT_EQ(status, VI_ERROR_TMO);
    for (int i = 0; i < 2000 && peer.sending(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // what the peer sent last has come
    expectOwnAnswers(s, {"HELLO?", "WORLD?"});
}

// A read given up and asked again, with no message between, still takes its own answer.
TEST_P(LateAndStrayLines, AReadAskedAgainAfterItsTimeOutGetsTheAnswerStillComing)
{
    LinePeer peer({GetParam().form, "SLOW?", 30, {}, 0});
    LinePeerSession s(peer, GetParam().form);
    ASSERT_EQ(s.visa->setAttribute(s.vi, VI_ATTR_TMO_VALUE, kGivenUpAfterMs), VI_SUCCESS);
    ASSERT_EQ(s.visa->printLine(s.vi, "SLOW?"), VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(s.visa->readLine(s.vi, &reply, 512), VI_ERROR_TMO);
    ASSERT_EQ(s.visa->setAttribute(s.vi, VI_ATTR_TMO_VALUE, kTimeoutMs), VI_SUCCESS);
    EXPECT_EQ(s.visa->readLine(s.vi, &reply, 512), VI_SUCCESS);
    EXPECT_EQ(reply, "re:SLOW?\n");
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(s.query("NEXT?", kTimeoutMs, &status), "re:NEXT?\n");
}

// A peer that adds a line a few milliseconds after each answer and keeps Nagle's algorithm on, as
// many instruments' network stacks do: it holds that line back until its answer is acknowledged.
// The next query goes out once the peer has written the line; it never reads it.
TEST_P(LateAndStrayLines, ALineAfterEachAnswerHeldBackByNagleNeverAnswersTheNextQuery)
{
    LinePeer peer({GetParam().form, {}, 0, "stray line\n", 5});
    LinePeerSession s(peer, GetParam().form);
    ViStatus status = VI_SUCCESS;
    int asked = 0;
    for (const std::string query : {"FIRST?", "HELLO?", "WORLD?", "AGAIN?", "FIFTH?", "SIXTH?", "SEVENTH?", "LAST?"}) {
        SCOPED_TRACE(query);
        awaitStrays(peer, asked);
        EXPECT_EQ(s.query(query, kTimeoutMs, &status), "re:" + query + "\n");
        EXPECT_EQ(status, VI_SUCCESS);
        ++asked;
    }
}

INSTANTIATE_TEST_SUITE_P(EachStreamBackend, LateAndStrayLines, testing::ValuesIn(kBackends),
                         [](const testing::TestParamInfo<Backend>& b) { return std::string(b.param.name); });

}  // namespace
