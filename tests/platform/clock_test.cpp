#include "platform/manual_clock.h"
#include "platform/system_clock.h"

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
