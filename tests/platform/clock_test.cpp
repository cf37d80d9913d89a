#include "platform/manual_clock.h"
#include "platform/program_end.h"
#include "platform/system_clock.h"
#include "recording_wait_display.h"

#include <gtest/gtest.h>

namespace {

TEST(ManualClock, LongWaitReturnsAtOnceAndMovesTimeOn)
{
    platform::ManualClock clock;
    int pumped = 0;
    clock.onPump([&] { ++pumped; });
    clock.waitMs(200000);
    EXPECT_EQ(clock.nowMs(), 200000);
    EXPECT_EQ(clock.waits(), (std::vector<std::int64_t>{200000}));
    EXPECT_EQ(pumped, 1);  // window events ran during the wait
}

TEST(SystemClock, ZeroWaitOnlyPumpsEvents)
{
    platform::SystemClock clock;
    const std::int64_t before = clock.nowMs();
    clock.waitMs(0);
    EXPECT_GE(clock.nowMs(), before);
}

}  // namespace

namespace {

TEST(ClockWaits, LongOnesShowTheirPurposeUntilTheyEndAlsoByQuit)
{
    platform::ManualClock clock;
    testing_support::RecordingWaitDisplay display;
    clock.showWaitsOn(&display);
    clock.waitFor(2000, "short");
    EXPECT_TRUE(display.shown.empty());
    clock.waitFor(200000, "The test set is restarting");
    EXPECT_EQ(display.shown, (std::vector<testing_support::RecordingWaitDisplay::Wait>{{"The test set is restarting", 200000}}));
    EXPECT_EQ(display.open, 0);
    // At a demonstration's pace the wait shows as long as it really lasts.
    clock.setWaitPace(0.02);
    clock.waitFor(200000, "paced");
    EXPECT_EQ(display.shown.back().totalMs, 4000);
    // Quit while it shows: the wait ends the program and the display closes.
    display.onStart = [&] { clock.requestEnd(0); };
    EXPECT_THROW(clock.waitFor(200000, "quit"), platform::ProgramEnd);
    EXPECT_EQ(display.open, 0);
}

}  // namespace
