#include "platform/clock.h"

#include "platform/program_end.h"

#include <cmath>

namespace platform {

void Clock::throwIfEnding() const
{
    if (endCode_)
        throw ProgramEnd("the program is ending", *endCode_);
}

std::int64_t Clock::pacedMs(std::int64_t ms) const
{
    return static_cast<std::int64_t>(std::llround(static_cast<double>(ms) * waitPace_));
}

}  // namespace platform
