#pragma once

#include "burstwise/visa_session.h"
#include "platform/prompter.h"

#include <functional>
#include <string>
#include <vector>

namespace burstwise {

// The start of Burstwise (modMain's Main, up to the test window). Each outcome other than going
// on is shown to the user and ends the program (platform::ProgramEnd).

// A second copy is refused before it touches the VISA library or the bus.
void RefuseSecondCopy(bool anotherCopyRuns, platform::Prompter& prompter);

// Searches the bus and goes on only with exactly one T530. Returns the indexes of the test sets
// to verify: the one found.
std::vector<int> FindTheT530(clsVisa& visaSession, platform::Prompter& prompter,
                             const std::function<void(const std::string& status)>& splashStatus);

}  // namespace burstwise
