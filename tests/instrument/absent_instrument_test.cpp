// An instrument that leaves the bus is one message naming the command it failed on; after it the
// program leaves the instrument alone until Check finds it again. A call the engineer cut off,
// and anything failing once the program is ending, are no fault to tell.
#include "case_name.h"
#include "recording_wait_display.h"
#include "platform/program_end.h"
#include "scaled_real_clock.h"
#include "test_bench.h"
#include "threaded_bench.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace testing_support;
using instrument::kPowerMeter;
using instrument::kTestSet;
using sim::FaultKind;

const std::string kNothingMoreSent = " does not answer: nothing more is sent to it until Query Instrument finds it again.";

class AbsentInstrument : public testing::Test {
protected:
    void SetUp() override
    {
        t.addStandardBench(4);
        t.gpib.Check();
        t.bench.transcript().clear();
    }

    std::size_t busEvents(const std::string& address) const
    {
        std::size_t count = 0;
        for (const sim::BusEvent& e : t.bench.transcript().events())
            count += e.resource == address ? 1 : 0;
        return count;
    }

    TestBench t;
};

// A source calibration's series of settings and readings, the test set gone at the third frequency.
TEST_F(AbsentInstrument, TestSetGoneMidSeriesIsOneMessageNamingTheCommandThenQuiet)
{
    t.bench.setFault(kTestSetAddress,
                     {.kind = FaultKind::Gone, .header = "pl13:stat:rfs1:freq", .nth = 3, .delayMs = 60000});
    std::vector<std::string> attenuations;
    std::vector<bool> failed;
    std::int64_t quietSince = 0;
    std::size_t eventsWhenGone = 0;
    for (int n = 1; n <= 6; ++n) {
        t.gpib.cmd(kTestSet, "pl13:stat:rfs1:freq " + std::to_string(800000000 + n * 100000000));
        failed.push_back(t.gpib.LastCallFailed());
        if (n == 3) {
            quietSince = t.clock.nowMs();
            eventsWhenGone = busEvents(kTestSetAddress);
        }
        attenuations.push_back(t.gpib.Query(kTestSet, "pl13:stat:rfs1:lev:norm:att?"));
        failed.push_back(t.gpib.LastCallFailed());
    }
    EXPECT_EQ(failed, (std::vector<bool>{false, false, false, false, true, true, true, true, true, true, true, true}));
    EXPECT_FALSE(attenuations[1].empty());
    EXPECT_EQ(attenuations[2], "");
    EXPECT_EQ(attenuations[5], "");
    ASSERT_EQ(t.prompter.shown().size(), 1u) << testing::PrintToString(t.promptTexts());
    EXPECT_EQ(t.prompter.shown()[0].prompt.title, "Notification");
    EXPECT_EQ(t.prompter.lastText(),
              "Encountered an error while sending a command to the test set (\"pl13:stat:rfs1:freq 1100000000\"). The "
              "error is " + visa::describeStatus(visa::VI_ERROR_NLISTENERS) + " The test set" + kNothingMoreSent);
    // The later calls wait for nothing and reach nothing.
    EXPECT_EQ(t.clock.nowMs(), quietSince);
    EXPECT_EQ(busEvents(kTestSetAddress), eventsWhenGone);
    EXPECT_FALSE(t.gpib.Answering(kTestSet));
    EXPECT_EQ(t.gpib.NotAnsweringSince(kTestSet), "pl13:stat:rfs1:freq 1100000000");
    EXPECT_TRUE(t.gpib.Answering(kPowerMeter));
    EXPECT_FALSE(t.gpib.Query(kPowerMeter, "*idn?").empty());

    // Back on the bus a minute later, it is still left alone: nobody has looked for it yet.
    t.clock.advance(61000);
    EXPECT_EQ(t.gpib.Query(kTestSet, "*idn?"), "");
    EXPECT_EQ(busEvents(kTestSetAddress), eventsWhenGone);

    // Query Instrument's search finds it, and the calls reach it again.
    t.gpib.Check();
    EXPECT_TRUE(t.gpib.Answering(kTestSet));
    EXPECT_EQ(t.gpib.NotAnsweringSince(kTestSet), std::nullopt);
    EXPECT_FALSE(t.gpib.Query(kTestSet, "pl13:stat:rfs1:lev:norm:att?").empty());
    EXPECT_FALSE(t.gpib.LastCallFailed());
    EXPECT_EQ(t.prompter.shown().size(), 1u);
    EXPECT_EQ(t.visa.openObjects(), 0u);
}

// What each fault of the bench leaves: the one message of the failed call (if any), and whether
// the instrument is taken for gone. An instrument that is there, however slow or wrong its
// answer, still answers the next call.
struct FaultCase {
    const char* name;
    sim::Fault fault;
    std::size_t messages;
    bool answering;
};

class EachFault : public AbsentInstrument, public testing::WithParamInterface<FaultCase> {};

TEST_P(EachFault, LeavesTheInstrumentAnsweringOnlyWhenItIsThere)
{
    const FaultCase c = GetParam();
    sim::Fault fault = c.fault;
    fault.times = 1;
    t.bench.setFault(kTestSetAddress, fault);
    if (fault.header == "*rst")
        t.gpib.cmd(kTestSet, "*rst");
    else
        t.gpib.Query(kTestSet, fault.header);
    EXPECT_EQ(t.prompter.shown().size(), c.messages) << testing::PrintToString(t.promptTexts());
    EXPECT_EQ(t.gpib.Answering(kTestSet), c.answering);

    const std::int64_t before = t.clock.nowMs();
    const std::string identity = t.gpib.Query(kTestSet, "*idn?");
    EXPECT_EQ(identity.empty(), !c.answering) << identity;
    EXPECT_EQ(t.gpib.LastCallFailed(), !c.answering);
    EXPECT_EQ(t.prompter.shown().size(), c.messages);
    if (!c.answering) {
        EXPECT_EQ(t.clock.nowMs(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EachFault,
    testing::Values(
        FaultCase{"NoReply", {.kind = FaultKind::NoReply, .header = "*opt?"}, 1, true},
        FaultCase{"SlowReplyWithinTheTimeOut", {.kind = FaultKind::SlowReply, .header = "*opt?", .delayMs = 5000}, 0,
                  true},
        FaultCase{"SlowReplyBeyondTheTimeOut", {.kind = FaultKind::SlowReply, .header = "*opt?", .delayMs = 60000}, 1,
                  true},
        FaultCase{"LateReply", {.kind = FaultKind::LateReply, .header = "*opt?"}, 1, true},
        FaultCase{"WriteTimeout", {.kind = FaultKind::WriteTimeout, .header = "*rst"}, 1, true},
        FaultCase{"GivenReply", {.kind = FaultKind::GivenReply, .header = "*opt?", .text = "nonsense"}, 0, true},
        FaultCase{"CutReply", {.kind = FaultKind::CutReply, .header = "*opt?"}, 0, true},
        FaultCase{"NoLineFeed", {.kind = FaultKind::NoLineFeed, .header = "*opt?"}, 0, true},
        FaultCase{"ErrorQueue", {.kind = FaultKind::ErrorQueue, .header = "*opt?"}, 0, true},
        FaultCase{"Refused", {.kind = FaultKind::Refused, .header = "*opt?"}, 1, true},
        FaultCase{"Garbage", {.kind = FaultKind::Garbage, .header = "*opt?"}, 0, true},
        FaultCase{"GoneForGood", {.kind = FaultKind::Gone, .header = "*opt?"}, 1, false},
        FaultCase{"GoneForAWhile", {.kind = FaultKind::Gone, .header = "*rst", .delayMs = 5000}, 1, false},
        FaultCase{"PowerCycle", {.kind = FaultKind::PowerCycle, .header = "*opt?", .delayMs = 10000}, 1, false},
        FaultCase{"NeverCompletes", {.kind = FaultKind::NeverCompletes, .header = "*opc?"}, 1, true}),
    testing_support::CaseName());

// A quiet query does not find an instrument gone, for the engineer would never hear of it; to an
// instrument known not to answer it asks nothing.
TEST_F(AbsentInstrument, AQuietQueryStaysQuiet)
{
    t.bench.setFault(kPowerMeterAddress, {.kind = FaultKind::NoReply, .header = "serv:sens1:type?", .times = 1});
    EXPECT_EQ(t.gpib.QuietQuery(kPowerMeter, "serv:sens1:type?"), std::nullopt);
    EXPECT_EQ(t.bench.transcript().writes(kPowerMeterAddress).back(), "*cls");  // after its device clear
    t.bench.setFault(kPowerMeterAddress, {.kind = FaultKind::Gone, .header = "serv:sens1:type?"});
    EXPECT_EQ(t.gpib.QuietQuery(kPowerMeter, "serv:sens1:type?"), std::nullopt);
    EXPECT_TRUE(t.gpib.Answering(kPowerMeter));
    EXPECT_TRUE(t.prompter.shown().empty());

    t.gpib.cmd(kPowerMeter, "*cls");
    ASSERT_FALSE(t.gpib.Answering(kPowerMeter));
    const std::size_t events = busEvents(kPowerMeterAddress);
    EXPECT_EQ(t.gpib.QuietQuery(kPowerMeter, "serv:sens1:snum?"), std::nullopt);
    EXPECT_EQ(busEvents(kPowerMeterAddress), events);
    EXPECT_EQ(t.prompter.shown().size(), 1u);
}

// The engineer's Quit: what the run sends on its way out, and fails, is not shown.
TEST_F(AbsentInstrument, NothingIsShownOnceTheProgramIsEnding)
{
    t.clock.requestEnd(0);
    t.bench.setFault(kTestSetAddress, {.kind = FaultKind::Gone});
    t.gpib.cmd(kTestSet, "pl13:stat:rfs1:lev:sysl:cal on");
    EXPECT_TRUE(t.gpib.LastCallFailed());
    EXPECT_FALSE(t.gpib.Answering(kTestSet));
    t.bench.setFault(kPowerMeterAddress, {.kind = FaultKind::NoReply, .header = "read?"});
    EXPECT_EQ(t.gpib.Query(kPowerMeter, "read?"), "");
    EXPECT_TRUE(t.gpib.LastCallFailed());
    EXPECT_TRUE(t.prompter.shown().empty()) << testing::PrintToString(t.promptTexts());
}

// A long query lets the window's events run between its reads; the close box in one of them cuts
// the call off there, and it fails without a word.
TEST_F(AbsentInstrument, ALongQueryTheEngineerCutsOffEndsAtOnceAndSaysNothing)
{
    EXPECT_FALSE(t.clock.leaveCall());  // no call going on: nothing is remembered
    t.bench.setFault(kTestSetAddress, {.kind = FaultKind::NoReply, .header = "*idn?"});
    int pumps = 0;
    t.clock.onPump([&] {
        if (++pumps == 3) {
            EXPECT_TRUE(t.clock.leaveCall());
        }
    });
    const std::int64_t start = t.clock.nowMs();
    EXPECT_EQ(t.gpib.LongQuery(kTestSet, "*idn?", 35000, t.clock, "Identity"), "");
    EXPECT_TRUE(t.gpib.LastCallFailed());
    EXPECT_EQ(pumps, 3);
    EXPECT_LT(t.clock.nowMs() - start, 4 * static_cast<std::int64_t>(instrument::clsGPIB::kLongQueryReadMs));
    EXPECT_TRUE(t.prompter.shown().empty()) << testing::PrintToString(t.promptTexts());
    EXPECT_TRUE(t.gpib.Answering(kTestSet));
    EXPECT_EQ(t.visa.openObjects(), 0u);

    // The cut went with its call: the next one is whole.
    t.clock.onPump({});
    t.bench.clearFaults(kTestSetAddress);
    EXPECT_EQ(t.gpib.LongQuery(kTestSet, "*idn?", 35000, t.clock, "Identity").empty(), false);
    EXPECT_TRUE(t.prompter.shown().empty());
    const std::vector<std::string> writes = t.bench.transcript().writes(kTestSetAddress);
    EXPECT_EQ(std::vector<std::string>(writes.end() - 3, writes.end()),
              (std::vector<std::string>{"*idn?", "syst:err?", "*cls"}));
    EXPECT_FALSE(t.clock.leaveCall());
}

// The program's own I/O thread, under a real clock: the meter holds a 40 s "read?" unanswered.
class CutOffCall : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(b.gpib.Check());
        b.bench.setFault(kPowerMeterAddress, {.kind = FaultKind::NoReply, .header = "read?"});
    }

    // Runs `during` on the caller's event pump while the meter's reading is waited for.
    void onceWaiting(std::function<void()> during)
    {
        clock.onPump([this, during = std::move(during)] {
            if (!done && b.visa.pending() == "read?") {
                done = true;
                during();
            }
        });
    }

    std::chrono::milliseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    ScaledRealClock clock{1};
    ThreadedBench b{clock};
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool done = false;
};

// A window's close box: the read ends at once, fails, and the engineer is told nothing.
TEST_F(CutOffCall, TheEngineerCutsOffA40SecondReadAtOnce)
{
    onceWaiting([this] { EXPECT_TRUE(clock.leaveCall()); });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(b.gpib.Query(kPowerMeter, "read?"), "");
    EXPECT_LT(elapsed(), std::chrono::seconds(5));
    EXPECT_TRUE(done);
    EXPECT_TRUE(b.gpib.LastCallFailed());
    EXPECT_TRUE(b.prompter.shown().empty()) << b.prompter.lastText();
    EXPECT_TRUE(b.gpib.Answering(kPowerMeter));
    // The meter is there, and the next call reaches it.
    b.bench.clearFaults(kPowerMeterAddress);
    EXPECT_FALSE(b.gpib.Query(kPowerMeter, "*idn?").empty());
    EXPECT_FALSE(b.gpib.LastCallFailed());
}

// A quiet query cut off is over there: the meter is not cleared after it as after a failure.
TEST_F(CutOffCall, AQuietQueryCutOffSendsNothingMore)
{
    onceWaiting([this] { EXPECT_TRUE(clock.leaveCall()); });
    b.bench.transcript().clear();
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(b.gpib.QuietQuery(kPowerMeter, "read?"), std::nullopt);
    EXPECT_LT(elapsed(), std::chrono::seconds(5));
    EXPECT_TRUE(done);
    EXPECT_EQ(b.bench.transcript().writes(kPowerMeterAddress), std::vector<std::string>{"read?"});
}

// Quit: the wait ends at once, and what fails on the way out is not shown either.
TEST_F(CutOffCall, QuitEndsA40SecondReadAtOnceAndNothingIsShownAfter)
{
    onceWaiting([this] { clock.requestEnd(0); });
    start = std::chrono::steady_clock::now();
    EXPECT_THROW(b.gpib.Query(kPowerMeter, "read?"), platform::ProgramEnd);
    EXPECT_LT(elapsed(), std::chrono::seconds(5));
    b.bench.setFault(kTestSetAddress, {.kind = FaultKind::Gone});
    b.gpib.cmd(kTestSet, "pl13:stat:rfs1:lev:sysl:cal on");
    EXPECT_TRUE(b.gpib.LastCallFailed());
    EXPECT_TRUE(b.prompter.shown().empty());
}

// A reply the program waits for over a second says, while it lasts, what it waits for and the time
// left; a quick one shows nothing. The instruments' time runs a hundred times as fast here.
TEST(WaitOnACall, OverASecondItSaysWhatItWaitsFor)
{
    ScaledRealClock clock{100};
    RecordingWaitDisplay display;
    clock.showWaitsOn(&display);
    ThreadedBench b{clock};
    ASSERT_TRUE(b.gpib.Check());
    EXPECT_TRUE(display.shown.empty());
    b.bench.setFault(kPowerMeterAddress, {.kind = FaultKind::NoReply, .header = "read?", .times = 1});
    EXPECT_EQ(b.gpib.Query(kPowerMeter, "read?"), "");
    ASSERT_FALSE(display.shown.empty());
    EXPECT_EQ(display.shown.front().purpose, "Waiting for the power meter to answer \"read?\"");
    EXPECT_GT(display.lastLeftMs, 0);
    EXPECT_LT(display.lastLeftMs, display.shown.front().totalMs);
    EXPECT_EQ(display.open, 0);
}

}  // namespace
