#include "platform/manual_clock.h"

namespace platform {

void ManualClock::waitMs(std::int64_t ms)
{
    waits_.push_back(ms);
    pumpEvents();
    if (ms > 0)
        now_ += ms;
}

void ManualClock::pumpEvents()
{
    ++pumps_;
    if (pumpHook_)
        pumpHook_();
}

}  // namespace platform
