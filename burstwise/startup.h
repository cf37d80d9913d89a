#pragma once

#include "burstwise/visa_session.h"
#include "platform/prompter.h"

#include <functional>
#include <string>
#include <vector>

namespace burstwise {

// The start of Burstwise (modMain's Main, up to the test window): a second copy is refused, the
// bus is searched, and the program goes on only with exactly one T530. Every other outcome is
// shown to the user and ends the program (platform::ProgramEnd). Returns the indexes of the test
// sets to verify: the one found.
struct StartupSteps {
    bool anotherCopyRuns;
    std::function<void(const std::string& status)> splashStatus;
};
std::vector<int> StartUp(clsVisa& visaSession, platform::Prompter& prompter, const StartupSteps& steps);

}  // namespace burstwise
