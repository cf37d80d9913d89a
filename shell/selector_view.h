#pragma once

#include "shell/choice_boxes.h"

#include <string>

namespace shell {

// What the task selector's logic asks of its window. The window owns the controls; it holds no
// rule of its own.
class SelectorView {
public:
    virtual ~SelectorView() = default;

    virtual void showBox(ChoiceBox box, int value) = 0;
    virtual void enableBox(ChoiceBox box, bool enabled) = 0;
    virtual void showSummary(const std::string& text) = 0;
    virtual void showVersion(const std::string& text) = 0;
    virtual void setStatusCaption(const std::string& caption) = 0;
    virtual void setStatusState(long state) = 0;
    virtual void setRegisterCaption(const std::string& caption) = 0;
    virtual void setRegisterRed(bool red) = 0;
    // How the runs since "Begin Testing" ended, one line each; "" shows nothing.
    virtual void showRunEnds(const std::string& text) = 0;

    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual bool windowVisible() const = 0;

    virtual void openHelp() = 0;
    virtual void openAbout() = 0;
    // The program is ending: the window goes away at once.
    virtual void quitProgram() = 0;
};

}  // namespace shell
