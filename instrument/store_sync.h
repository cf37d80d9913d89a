#pragma once

#include "instrument/gpib.h"
#include "platform/clock.h"

#include <cstdint>

namespace instrument {

// Waits for a store of calibration data ("pl13:cal:stor") to end: the test set answers
// "syst:sync?" with 1 once the data are non-volatile. False when it stops answering or takes
// longer than `limitMs` at the clock's pace (a failed query has been shown to the user).
bool WaitUntilStored(clsGPIB& gpib, platform::Clock& clock, std::int64_t limitMs);

// Longer than any store of the test set takes.
inline constexpr std::int64_t kStoreLimitMs = 120000;

}  // namespace instrument
