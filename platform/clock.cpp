#include "platform/clock.h"

#include "platform/program_end.h"

namespace platform {

void Clock::throwIfEnding() const
{
    if (endCode_)
        throw ProgramEnd("the program is ending", *endCode_);
}

}  // namespace platform
