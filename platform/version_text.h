#pragma once

#include <string>

namespace platform {

// The version as the windows show it: the character whose code is the major number, then the
// minor and the revision as two digits each ("B.04.06" for 66.4.6).
std::string VersionText(int major, int minor, int revision);

// The running program's own version text.
std::string ProgramVersionText();

// The version in plain numbers, minor and revision as two digits ("66.04.06"), as the control
// panel shows it.
std::string ProgramVersionNumbers();

}  // namespace platform
