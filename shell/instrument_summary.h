#pragma once

#include "instrument/gpib.h"

#include <string>

namespace shell {

// The test set summary of the task selector, one CR LF-ended line after another. Asks the test
// set for its options twice, once for Option 003 and once for Option 002.
std::string InstrumentSummary(instrument::clsGPIB& gpib, const instrument::InstrumentRecord& record);

}  // namespace shell
