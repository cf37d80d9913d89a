#pragma once

#include <string>

namespace testing_support {

// The one instrument the server tests' bench holds.
inline const std::string kServedIdentity = "Vantor Instruments,VP4418,MY41001234,A1.05.00";
inline const std::string kServedBench = "[GPIB0::13::INSTR]\nType = PowerMeter\nIdentity = " + kServedIdentity + "\n";

}  // namespace testing_support
