/*
 * Supplies the texts of the setup wizard's pages from a fixed table and follows the Shift key from
 * key events. The two parts share no state.
 */
#include "burstwise/setup_wizard.h"

#include "platform/text.h"

#include <array>

namespace burstwise {
namespace {

struct StoredStep {
    const char* title;
    const char* text;  // "~" for a line break
    const char* nextCaption;
};

constexpr std::array<StoredStep, kWizardSteps> kSteps{{
    {"Step 1 - Connections",
     "Connect a BNC - BNC lead from \"TRIG IN\" to \"TRIG OUT\" on the rear panel of the T530 being tested", "Next >"},
    {"Step 2 - Remove RF", "Remove any RF inputs from the T530", "Next >"},
    {"Step 3 - Check Firmware",
     "Ensure that the T530 is running one of the following applications~~ - K3111 LA with K3117A Feature License~ - "
     "K3107 TA with K3116A Feature License~ - K3110 TA with K3116A Feature License~~Press Go! to start test test~~The "
     "test may take up to ten minutes to run",
     "Go!"},
}};

}  // namespace

WizardStep WizardStepAt(int step)
{
    // Steps count from 1 and the table from 0, so step 3 reads index 2. Step 0 and step 4 both
    // fall outside the table and make at() throw.
    const StoredStep& s = kSteps.at(static_cast<std::size_t>(step - 1));
    return {"Setup Wizard - Step " + std::to_string(step) + " of " + std::to_string(kWizardSteps), s.title,
            platform::WithLineBreaks(s.text), s.nextCaption};
}

void ShiftTracker::keyDown(Modifiers held)
{
    if (held.shift && !held.control && !held.alt)
        shiftDown_ = true;
}

// Letting go of Shift while Ctrl is still down changes nothing; the answer turns to no only when a
// key goes up with all three released.
void ShiftTracker::keyUp(Modifiers held)
{
    if (!held.shift && !held.control && !held.alt)
        shiftDown_ = false;
}

}  // namespace burstwise
