#pragma once

#include <string>

namespace shell {

// The version as the windows show it: the character whose code is the major number, then the
// minor and the revision as two digits each ("B.04.06" for 66.4.6).
std::string VersionText(int major, int minor, int revision);

// The running program's own version text.
std::string ProgramVersionText();

}  // namespace shell
