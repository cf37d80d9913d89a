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

// The summary's closing lines: two for each instrument that does not answer, the command it
// stopped answering at and how to look for it again.
std::string NotAnsweringLines(const instrument::clsGPIB& gpib);

// The summary's lines of a restart under way whose wait the engineer left: what it is for, the
// time of day it began, and how to wait for it.
std::string RestartLines(const instrument::clsGPIB& gpib);

// The selector's status caption once it is ready: "Ready" while the instruments the program needs
// (the power meter and the test set) answer and none is restarting, else which of them do not or
// is restarting.
std::string ReadyCaption(const instrument::clsGPIB& gpib);

}  // namespace shell
