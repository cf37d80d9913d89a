#pragma once

#include "platform/clock.h"

#include <functional>

namespace platform {

// Every window whose event handlers wait runs them through one of these. A wait lets the
// window's other events run in the middle of a handler; the gate keeps that safe:
// - a handler that would start while another of the same window runs is dropped, so a button
//   pressed again, or another action button, never starts a second run;
// - a close of the window asked for meanwhile is held and carried out when the running handler
//   has returned, so the window is never freed under it;
// - a handler that ends the program (ProgramEnd, also from Quit in the middle of a wait) stops
//   there, and the end is passed to the clock so every wait further up the stack ends too; any
//   other exception ends the program the same way, its text kept for the top level to show.
// Nothing escapes a handler: it is called from the window system, which must never see an
// exception.
class HandlerGate {
public:
    explicit HandlerGate(Clock& clock) : clock_(clock) {}
    HandlerGate(const HandlerGate&) = delete;
    HandlerGate& operator=(const HandlerGate&) = delete;

    // Runs the handler unless one is running; false when it was dropped.
    bool run(const std::function<void()>& handler);
    // For an action the engineer must never lose (Quit): runs it now, or, while a handler runs,
    // holds it and runs it once that handler has returned. A later one held takes the place of an
    // earlier one.
    void runOrHold(std::function<void()> handler);
    bool running() const { return running_; }
    // Told when a handler starts (true) and when it has returned (false), so the window offers
    // meanwhile only the controls that would not be dropped.
    void onRunning(std::function<void(bool)> changed) { changed_ = std::move(changed); }

    // For the window's close: true when it may close now. While a handler runs it returns false
    // and keeps `closeLater`, which is called once the handler has returned (the last thing the
    // gate does, so it may free the window and the gate with it).
    bool mayClose(std::function<void()> closeLater);

private:
    Clock& clock_;
    bool running_ = false;
    std::function<void()> held_;
    std::function<void()> pendingClose_;
    std::function<void(bool)> changed_;
};

}  // namespace platform
