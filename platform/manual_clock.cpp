#include "platform/manual_clock.h"

namespace platform {

void ManualClock::waitMs(std::int64_t ms)
{
    waits_.push_back(ms);
    reportWaitMsLeft(pacedMs(ms));
    pumpEvents();
    if (ms > 0 && !waitLeft())
        now_ += pacedMs(ms);
}

void ManualClock::pumpEvents()
{
    ++pumps_;
    // A copy, so that a hook may replace or remove itself while it runs.
    if (const std::function<void()> hook = pumpHook_)
        hook();
    throwIfEnding();
}

}  // namespace platform
