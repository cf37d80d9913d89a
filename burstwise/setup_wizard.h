#pragma once

#include <string>

namespace burstwise {

inline constexpr int kWizardSteps = 3;

// What the setup wizard shows at one of its steps (1 to 3).
struct WizardStep {
    std::string caption;  // the window's: "Setup Wizard - Step 2 of 3"
    std::string title;
    std::string text;  // line breaks as CR LF
    std::string nextCaption;
};
WizardStep WizardStepAt(int step);

// The modifier keys held with a key event.
struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// Whether Shift is held, as the wizard sees every key before its controls: a key going down with
// exactly Shift held says yes, a key going up with none of Shift, Ctrl and Alt held says no, any
// other combination leaves it as it was. So Ctrl first and then Shift does not count, Shift first
// and then Ctrl does.
class ShiftTracker {
public:
    void keyDown(Modifiers held);
    void keyUp(Modifiers held);
    bool shiftDown() const { return shiftDown_; }

private:
    bool shiftDown_ = false;
};

// How the wizard ended: with "Go!" (Shift held then, or not), or cancelled.
struct WizardOutcome {
    bool okayPressed = false;
    bool shiftHeld = false;
};

}  // namespace burstwise
