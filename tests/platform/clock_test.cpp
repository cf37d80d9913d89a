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
    clock.waitFor(1000, "short");
    EXPECT_TRUE(display.shown.empty());
    clock.waitFor(1001, "over a second");
    EXPECT_EQ(display.shown.back().purpose, "over a second");
    display.shown.clear();
    clock.waitFor(200000, "The test set is restarting");
    EXPECT_EQ(display.shown, (std::vector<testing_support::RecordingWaitDisplay::Wait>{{"The test set is restarting", 200000}}));
    EXPECT_EQ(display.lastLeftMs, 200000);  // told as it starts
    EXPECT_EQ(display.open, 0);
    // A short wait inside an operation that shows is a slice of it: the operation tells its time left.
    {
        const platform::Clock::ShownWait restart(clock, "The test set is restarting", 150000);
        clock.reportWaitLeft(150000);
        clock.waitFor(100, "slice");
        clock.waitMs(100);
        EXPECT_EQ(display.lastLeftMs, 150000);
    }
    // At a demonstration's pace the wait shows as long as it really lasts.
    clock.setWaitPace(0.02);
    clock.waitFor(200000, "paced");
    EXPECT_EQ(display.shown.back().totalMs, 4000);
    // Quit while it shows: the wait ends the program and the display closes.
    display.onStart = [&] { clock.requestEnd(0); };
    EXPECT_THROW(clock.waitFor(200000, "quit"), platform::ProgramEnd);
    EXPECT_EQ(display.open, 0);
}

// What a window shows for a while lasts as long at any pace of the instruments' waits.
TEST(ClockWaits, AMessageShowsForItsTimeWhateverThePace)
{
    for (double pace : {1.0, 0.02, 0.05, 0.3}) {
        SCOPED_TRACE(pace);
        platform::ManualClock clock;
        clock.setWaitPace(pace);
        int pumps = 0;
        clock.onPump([&] { ++pumps; });
        clock.showForMs(2000);
        EXPECT_EQ(clock.nowMs(), 2000);
        EXPECT_GT(pumps, 0);
    }
}

}  // namespace

namespace {

// A window's Abort or close box during a prescribed wait ends it at once; it ends nothing else.
TEST(ClockWaits, APrescribedWaitCanBeLeftAtOnce)
{
    platform::ManualClock clock;
    testing_support::RecordingWaitDisplay display;
    clock.showWaitsOn(&display);
    EXPECT_FALSE(clock.leaveWait());  // no wait going on: nothing is remembered
    clock.waitFor(200000, "not left");
    EXPECT_EQ(clock.nowMs(), 200000);

    bool left = false;
    clock.onPump([&] { left = clock.leaveWait(); });
    EXPECT_THROW(clock.waitFor(200000, "The test set is restarting"), platform::WaitLeft);
    EXPECT_TRUE(left);
    EXPECT_EQ(clock.nowMs(), 200000);  // at once
    EXPECT_EQ(display.open, 0);
    // Plain waits and pumps are not prescribed waits: a leave asked during them does nothing.
    clock.waitMs(100);
    clock.pumpEvents();
    EXPECT_FALSE(left);
    EXPECT_EQ(clock.nowMs(), 200100);
    clock.onPump({});
    clock.waitFor(1000, "the next wait is whole");
    EXPECT_EQ(clock.nowMs(), 201100);
}

// The close box during an instrument call cuts that call off, and only it: outside a call, or
// once it is over, there is nothing to cut; a call made during another is cut on its own.
TEST(ClockCalls, OnlyTheCallGoingOnCanBeLeft)
{
    platform::ManualClock clock;
    EXPECT_FALSE(clock.leaveCall());
    {
        const platform::Clock::CallInProgress outer(clock);
        EXPECT_FALSE(outer.left());
        {
            const platform::Clock::CallInProgress inner(clock);
            EXPECT_TRUE(clock.leaveCall());
            EXPECT_TRUE(inner.left());
            EXPECT_TRUE(clock.callLeft());
        }
        EXPECT_FALSE(outer.left());
        EXPECT_TRUE(clock.leaveCall());
        EXPECT_TRUE(outer.left());
    }
    EXPECT_FALSE(clock.callLeft());
    EXPECT_FALSE(clock.leaveCall());
    const platform::Clock::CallInProgress next(clock);
    EXPECT_FALSE(next.left());
}

TEST(SystemClock, LeftWaitEndsWithinItsSlice)
{
    platform::SystemClock clock;
    struct Leaver : platform::WaitDisplay {
        platform::Clock& clock;
        explicit Leaver(platform::Clock& c) : clock(c) {}
        void waitStarted(const std::string&, std::int64_t) override {}
        void waitLeft(std::int64_t) override { clock.leaveWait(); }
        void waitEnded() override {}
    } leaver(clock);
    clock.showWaitsOn(&leaver);
    const std::int64_t start = clock.nowMs();
    EXPECT_THROW(clock.waitFor(3000, "left"), platform::WaitLeft);
    EXPECT_LT(clock.nowMs() - start, 1000);
}

}  // namespace

namespace {

// Work of known steps shows once it has taken over a second, with the time left its pace gives,
// and goes with the work.
TEST(ClockWaits, WorkOfManyStepsShowsItsTimeLeftFromItsFirstSecond)
{
    platform::ManualClock clock;
    clock.advance(50000);  // the work's own start, not the clock's, counts
    testing_support::RecordingWaitDisplay display;
    clock.showWaitsOn(&display);
    {
        platform::Clock::ShownWork work(clock, "Writing the file", 10);
        for (int step = 0; step < 4; ++step) {
            clock.advance(250);
            work.stepDone();
        }
        EXPECT_TRUE(display.shown.empty());  // a second is not over a second
        clock.advance(250);
        work.stepDone();  // 5 of 10 in 1250 ms: as long again to go
        EXPECT_EQ(display.shown, (std::vector<testing_support::RecordingWaitDisplay::Wait>{{"Writing the file", 2500}}));
        EXPECT_EQ(display.lastLeftMs, 1250);
        clock.advance(1250);
        work.stepDone();  // 6 of 10 in 2500 ms
        EXPECT_EQ(display.lastLeftMs, 1666);
        EXPECT_EQ(display.open, 1);
    }
    EXPECT_EQ(display.open, 0);
}

}  // namespace
