#include "platform/clock.h"

#include "platform/program_end.h"

#include <cmath>

namespace platform {

void Clock::throwIfEnding() const
{
    if (endCode_)
        throw ProgramEnd("the program is ending", *endCode_);
}

void Clock::waitFor(std::int64_t ms, const std::string& purpose)
{
    if (display_ == nullptr || showingWait_ || pacedMs(ms) <= kShownWaitMs) {
        waitMs(ms);
        return;
    }
    // The display ends with the wait, also when Quit ends the program in the middle of it.
    struct Showing {
        Clock& clock;
        ~Showing()
        {
            clock.showingWait_ = false;
            clock.display_->waitEnded();
        }
    };
    display_->waitStarted(purpose, pacedMs(ms));
    showingWait_ = true;
    const Showing showing{*this};
    waitMs(ms);
}

void Clock::reportWaitLeft(std::int64_t leftMs)
{
    if (showingWait_)
        display_->waitLeft(leftMs);
}

std::int64_t Clock::pacedMs(std::int64_t ms) const
{
    return static_cast<std::int64_t>(std::llround(static_cast<double>(ms) * waitPace_));
}

}  // namespace platform
