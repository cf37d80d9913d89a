#include "case_name.h"
#include "platform/program_end.h"
#include "recording_wait_display.h"
#include "test_bench.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

using namespace testing_support;
using instrument::clsGPIB;
using instrument::kPowerMeter;
using instrument::kTestSet;
using Wait = RecordingWaitDisplay::Wait;

constexpr std::int64_t kPrescribedMs = 200000;
// Far more than a call takes on the bus, far less than any wait for a restart.
constexpr std::int64_t kBusTimeMs = 1000;
const std::string kPurpose = "The test set is restarting with GSM/GPRS Mobile Test";

// A bench whose test set was sent to restart and whose restart wait the engineer left at once, as a
// window's Abort or close box does.
struct LeftRestart {
    explicit LeftRestart(double timeScale = 1.0) : t(runtimeDataFolder() / "InstrInfo.txt", timeScale)
    {
        t.addStandardBench();
        t.gpib.Check();
        t.clock.showWaitsOn(&display);
        t.gpib.cmdInBatch(kTestSet, "pl13:inst:reboot");
        t.clock.onPump([this] { t.clock.leaveWait(); });
        leftAtMs = t.clock.nowMs();
        EXPECT_THROW(t.gpib.WaitForRestart(kTestSet, kPrescribedMs, kPurpose), platform::WaitLeft);
        t.clock.onPump({});
        EXPECT_EQ(t.clock.nowMs(), leftAtMs);
        display.shown.clear();
        t.bench.transcript().clear();
    }

    // When the test set was next written to; -1: never.
    std::int64_t firstWriteMs() const
    {
        for (const sim::BusEvent& event : t.bench.transcript().events()) {
            if (event.resource == kTestSetAddress && event.kind == sim::BusEvent::Kind::Write)
                return event.timeMs;
        }
        return -1;
    }

    TestBench t;
    RecordingWaitDisplay display;
    std::int64_t leftAtMs = 0;
};

struct CallCase {
    const char* name;
    std::function<bool(clsGPIB&, platform::Clock&)> call;  // true: it got its answer
};

class RestartLeftUnderWay : public testing::TestWithParam<CallCase> {};

// Every way of reaching the test set first waits out the rest of the restart, with what it waits
// for on the display, then goes on to the test set, which is back; the engineer is told nothing.
TEST_P(RestartLeftUnderWay, TheNextCallWaitsOutTheRestAndGetsItsAnswer)
{
    for (const double timeScale : {1.0, 0.1}) {
        SCOPED_TRACE(timeScale);
        LeftRestart bench(timeScale);
        const std::int64_t untilMs = bench.leftAtMs + bench.t.clock.pacedMs(kPrescribedMs);
        EXPECT_TRUE(GetParam().call(bench.t.gpib, bench.t.clock));
        EXPECT_FALSE(bench.t.gpib.LastCallFailed());
        EXPECT_GE(bench.firstWriteMs(), untilMs);
        EXPECT_LT(bench.firstWriteMs(), untilMs + clsGPIB::kRestartSliceMs);
        EXPECT_EQ(bench.display.shown, (std::vector<Wait>{{kPurpose, untilMs - bench.leftAtMs}}));
        EXPECT_EQ(bench.display.open, 0);
        EXPECT_TRUE(bench.t.prompter.shown().empty());
        EXPECT_TRUE(bench.t.rejected().empty());

        // Waited out once: the next call goes at once.
        bench.display.shown.clear();
        const std::int64_t before = bench.t.clock.nowMs();
        EXPECT_FALSE(bench.t.gpib.Query(kTestSet, "*idn?").empty());
        EXPECT_LT(bench.t.clock.nowMs() - before, kBusTimeMs);
        EXPECT_TRUE(bench.display.shown.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryCall, RestartLeftUnderWay,
    testing::Values(
        CallCase{"Query", [](clsGPIB& gpib, platform::Clock&) { return !gpib.Query(kTestSet, "*idn?").empty(); }},
        CallCase{"Command",
                 [](clsGPIB& gpib, platform::Clock&) {
                     gpib.cmd(kTestSet, "syst:corr:stat on");
                     return !gpib.LastCallFailed();
                 }},
        CallCase{"BatchQuery",
                 [](clsGPIB& gpib, platform::Clock&) { return !gpib.QueryInBatch(kTestSet, "*idn?").empty(); }},
        CallCase{"LongQuery",
                 [](clsGPIB& gpib, platform::Clock& clock) {
                     return !gpib.LongQuery(kTestSet, "*idn?", 35000, clock, "Identity").empty();
                 }},
        CallCase{"QuietQuery",
                 [](clsGPIB& gpib, platform::Clock&) { return gpib.QuietQuery(kTestSet, "*idn?").has_value(); }},
        CallCase{"Check", [](clsGPIB& gpib, platform::Clock&) { return gpib.Check(); }}),
    CaseName{});

// What the selector shows of a left restart: its purpose and the time of day it began, until the
// restart's prescribed time is over, whether or not anything waited for it.
TEST(RestartUnderWay, IsToldUntilItsTimeIsOver)
{
    LeftRestart bench;
    platform::ManualClock& clock = bench.t.clock;
    const std::optional<clsGPIB::Restarting> restart = bench.t.gpib.RestartUnderWay(kTestSet);
    ASSERT_TRUE(restart);
    EXPECT_EQ(restart->purpose, kPurpose);
    const std::tm began = bench.t.localTimeOnTheClock();
    EXPECT_EQ(std::tie(restart->since.tm_hour, restart->since.tm_min, restart->since.tm_sec),
              std::tie(began.tm_hour, began.tm_min, began.tm_sec));
    EXPECT_FALSE(bench.t.gpib.RestartUnderWay(kPowerMeter));

    clock.advance(kPrescribedMs - 1);
    EXPECT_TRUE(bench.t.gpib.RestartUnderWay(kTestSet));
    clock.advance(1);
    EXPECT_FALSE(bench.t.gpib.RestartUnderWay(kTestSet));
}

// The last moments of a restart are waited out without a display flashing up.
TEST(RestartUnderWay, ARestTooShortToShowIsWaitedOutUnseen)
{
    LeftRestart bench;
    bench.t.clock.advance(kPrescribedMs - platform::Clock::kShownWaitMs);
    EXPECT_FALSE(bench.t.gpib.Query(kTestSet, "*idn?").empty());
    EXPECT_GE(bench.firstWriteMs(), bench.leftAtMs + kPrescribedMs);
    EXPECT_TRUE(bench.display.shown.empty());
}

// Another instrument is no part of the restart: it is reached at once.
TEST(RestartUnderWay, OtherInstrumentsAreReachedAtOnce)
{
    LeftRestart bench;
    EXPECT_FALSE(bench.t.gpib.Query(kPowerMeter, "*idn?").empty());
    EXPECT_LT(bench.t.clock.nowMs() - bench.leftAtMs, kBusTimeMs);
    EXPECT_TRUE(bench.display.shown.empty());
}

// The engineer cuts the wait off (Abort, the close box): the call fails there, unreported and with
// nothing sent, and the next call waits only for what is left of the restart.
TEST(RestartUnderWay, CutOffWaitFailsTheCallUnreportedAndTheNextWaitsTheRest)
{
    LeftRestart bench;
    platform::ManualClock& clock = bench.t.clock;
    const std::int64_t cutAtMs = bench.leftAtMs + 50000;
    clock.onPump([&] {
        if (clock.nowMs() >= cutAtMs)
            clock.leaveCall();
    });
    EXPECT_EQ(bench.t.gpib.Query(kTestSet, "*idn?"), "");
    clock.onPump({});
    EXPECT_TRUE(bench.t.gpib.LastCallFailed());
    EXPECT_TRUE(bench.t.gpib.LastCallCutOff());
    EXPECT_LE(clock.nowMs(), cutAtMs + clsGPIB::kRestartSliceMs);
    // The time left was told as it went.
    EXPECT_NEAR(static_cast<double>(bench.display.lastLeftOf[kPurpose]), static_cast<double>(kPrescribedMs - 50000),
                static_cast<double>(clsGPIB::kRestartSliceMs));
    EXPECT_EQ(bench.firstWriteMs(), -1);
    EXPECT_TRUE(bench.t.prompter.shown().empty());
    EXPECT_EQ(bench.display.open, 0);

    bench.display.shown.clear();
    EXPECT_FALSE(bench.t.gpib.Query(kTestSet, "*idn?").empty());
    EXPECT_GE(bench.firstWriteMs(), bench.leftAtMs + kPrescribedMs);
    EXPECT_LT(bench.firstWriteMs(), bench.leftAtMs + kPrescribedMs + clsGPIB::kRestartSliceMs);
    // Its bar stands for the whole restart, a quarter of it over when the wait took it up again.
    EXPECT_EQ(bench.display.shown, (std::vector<Wait>{{kPurpose, kPrescribedMs}}));

    // Waited out, the restart holds nothing back on the way out either (a correction put back).
    clock.requestEnd(0);
    bench.t.gpib.cmd(kTestSet, "syst:corr:stat on");
    EXPECT_FALSE(bench.t.gpib.LastCallFailed());
}

// Check cut off while it waits searches nothing: the test set is not found missing.
TEST(RestartUnderWay, CutOffCheckSearchesNothing)
{
    LeftRestart bench;
    bench.t.clock.onPump([&] { bench.t.clock.leaveCall(); });
    EXPECT_FALSE(bench.t.gpib.Check());
    EXPECT_TRUE(bench.t.bench.transcript().events().empty());
    EXPECT_TRUE(bench.t.prompter.shown().empty());
}

// On the way out (Quit), a call to the restarting test set fails at once and quietly: the end is
// not held up for minutes, and nothing reaches a test set not back yet.
TEST(RestartUnderWay, OnTheWayOutACallFailsAtOnce)
{
    LeftRestart bench;
    bench.t.clock.requestEnd(0);
    bench.t.gpib.cmd(kTestSet, "syst:corr:stat on");
    EXPECT_TRUE(bench.t.gpib.LastCallFailed());
    EXPECT_EQ(bench.t.clock.nowMs(), bench.leftAtMs);
    EXPECT_EQ(bench.firstWriteMs(), -1);
    EXPECT_TRUE(bench.t.prompter.shown().empty());
}

// A restart waited to its end leaves nothing to wait for.
TEST(RestartUnderWay, ARestartWaitedOutHoldsNothingUp)
{
    TestBench t;
    t.addStandardBench();
    t.gpib.Check();
    t.gpib.cmdInBatch(kTestSet, "pl13:inst:reboot");
    t.gpib.WaitForRestart(kTestSet, kPrescribedMs, kPurpose);
    const std::int64_t after = t.clock.nowMs();
    EXPECT_FALSE(t.gpib.Query(kTestSet, "*idn?").empty());
    EXPECT_LT(t.clock.nowMs() - after, kBusTimeMs);
}

}  // namespace
