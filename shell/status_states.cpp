/*
 * Turns a state number into the wording and colour of the status line, and joins that wording with
 * the ending of the last run. The joining happens on each call of text(), so the run end may be
 * set before or after the state.
 */
#include "shell/status_states.h"

namespace shell {

std::string StatusLine::text() const
{
    if (runEnd_.empty())
        return stateText_;
    if (stateText_.empty())
        return runEnd_;
    // A caption that does not end its sentence ("Active test application: ...") gets its full stop.
    return stateText_ + (stateText_.back() == '.' ? " " : ". ") + runEnd_;
}

void StatusLine::setStatus(long state)
{
    // Stored before the lookup, so an unlisted number is still returned by status() while the
    // previous text and colour stay.
    status_ = state;
    switch (state) {
    case 0:
        stateText_ = "Test aborted.";
        colour_ = kRed;
        break;
    case 1:
        stateText_ = caption_;
        colour_ = kRed;
        break;
    case 2:
        stateText_ = "Press Run Test to start the test...";
        colour_ = kGreen;
        break;
    case 3:
        stateText_ = "Paused. Press Resume to continue...";
        colour_ = kRed;
        break;
    case 4:
        stateText_ = "Running...";
        colour_ = kBlue;
        break;
    case 5:
        stateText_ = caption_;
        colour_ = kBlack;
        break;
    case 6:
        stateText_ = "Test stopped.";
        colour_ = kRed;
        break;
    case 7:
        stateText_ = "Register";
        colour_ = kRed;
        break;
    default:
        break;
    }
}

}  // namespace shell
