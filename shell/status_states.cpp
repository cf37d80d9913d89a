/*
 * Turns a state number into the text and colour of the status line.
 */
#include "shell/status_states.h"

namespace shell {

void StatusLine::setStatus(long state)
{
    // Stored even when unknown: 9 after 4 makes status() 9 while "Running..." stays in blue.
    status_ = state;
    switch (state) {
    case 0:
        text_ = "Test aborted.";
        colour_ = kRed;
        break;
    case 1:
        // The caption is copied now, so a later setCaption shows only after another setStatus.
        text_ = caption_;
        colour_ = kRed;
        break;
    case 2:
        text_ = "Press Run Test to start the test...";
        colour_ = kGreen;
        break;
    case 3:
        text_ = "Paused. Press Resume to continue...";
        colour_ = kRed;
        break;
    case 4:
        text_ = "Running...";
        colour_ = kBlue;
        break;
    case 5:
        text_ = caption_;
        colour_ = kBlack;
        break;
    case 6:
        text_ = "Test stopped.";
        colour_ = kRed;
        break;
    case 7:
        text_ = "Register";
        colour_ = kRed;
        break;
    default:
        break;
    }
}

}  // namespace shell
