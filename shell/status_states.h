#pragma once

#include "shell/runner_helpers.h"

#include <string>

namespace shell {

// The states the runners set.
inline constexpr long kStatusCaptionRed = 1;
inline constexpr long kStatusPressRunTest = 2;
inline constexpr long kStatusPaused = 3;
inline constexpr long kStatusRunning = 4;
inline constexpr long kStatusCaptionBlack = 5;
inline constexpr long kStatusStopped = 6;

// The status line of a window: a state number shown as a text in a colour. States 1 and 5 show
// the kept caption; setting the caption alone changes nothing on screen. How the last run ended
// follows the state's text, in the same colour, until it is taken away.
class StatusLine {
public:
    void setCaption(std::string caption) { caption_ = std::move(caption); }

    // Stores the state; a known state also changes the text and colour shown.
    void setStatus(long state);
    long status() const { return status_; }
    // How the last run ended, in words; "" shows the state's text alone.
    void setRunEnd(std::string runEnd) { runEnd_ = std::move(runEnd); }

    std::string text() const;
    Rgb colour() const { return colour_; }

    static constexpr Rgb kRed = rgb(255, 0, 0);
    static constexpr Rgb kGreen = rgb(0, 160, 0);
    static constexpr Rgb kBlue = rgb(0, 0, 255);
    static constexpr Rgb kBlack = rgb(0, 0, 0);

private:
    std::string caption_;
    long status_ = 0;
    std::string stateText_;
    std::string runEnd_;
    Rgb colour_ = kBlack;
};

}  // namespace shell
