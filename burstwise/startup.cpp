/*
 * Decides at start-up whether the program can go on: no other copy may run, and one T530 has to be
 * connected. Each refusal first tells the user why and then throws platform::ProgramEnd, so the
 * caller needs no result to check and must let the exception pass.
 */
#include "burstwise/startup.h"

#include "platform/program_end.h"

namespace burstwise {

void RefuseSecondCopy(bool anotherCopyRuns, platform::Prompter& prompter)
{
    if (!anotherCopyRuns)
        return;
    prompter.tell("Already running", "This program is already running.");
    throw platform::ProgramEnd("Burstwise is already running", 0);
}

// The count is read only after the search, because it reports what seekT530s found. Finding none
// and finding several both throw, so a return means that index 0 is the one T530 to work with.
std::vector<int> FindTheT530(clsVisa& visaSession, platform::Prompter& prompter,
                             const std::function<void(const std::string& status)>& splashStatus)
{
    visaSession.clock().pumpEvents();
    splashStatus("Looking for T530s");
    visaSession.seekT530s();
    const int found = visaSession.numT530s();
    splashStatus("Found " + std::to_string(found) + " T530s");
    if (found == 0) {
        // The box offers only OK, so its answer is not looked at.
        prompter.ask({"No T530 detected",
                      "No T530 detected\r\n\r\nThis program could not detect an T530 connected to this host.\r\n"
                      "Please ensure you have a powered-up, connected T530 and run this program again.",
                      platform::Buttons::Ok, platform::Icon::Warning});
        throw platform::ProgramEnd("No T530 on the bus");
    }
    if (found > 1) {
        prompter.ask({"Multiple connected T530s detected",
                      "More than one T530 is connected to this host\r\n\r\nThis program can only work with one T530 "
                      "connected to the host at a time.\r\nPlease disconnect all T530s except the one on which you "
                      "want to run source verification\r\nand run this program again.",
                      platform::Buttons::Ok, platform::Icon::Warning});
        throw platform::ProgramEnd("More than one T530 on the bus");
    }
    // A list, so several test sets could be verified in turn; the search accepts only one.
    return {0};
}

}  // namespace burstwise
