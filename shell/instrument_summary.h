#pragma once

#include "instrument/gpib.h"

#include <string>

namespace shell {

// The summary's lines of the test set's options, asked of the test set: its options twice, once
// for Option 003 and once for Option 002.
std::string OptionLines(instrument::clsGPIB& gpib);

// The test set summary of the task selector, one CR LF-ended line after another: the test set
// and its active application as the record has them, then the option lines.
std::string InstrumentSummary(const instrument::InstrumentRecord& record, const std::string& optionLines);

}  // namespace shell
