/*
 * Lets one handler run at a time, with running_ as the state that every path checks. While a
 * handler runs, runOrHold() and mayClose() only store what they are given. run() turns an
 * exception into an end request on the clock and discards those stored actions, or else takes them
 * up after the handler.
 */
#include "platform/handler_gate.h"

#include "platform/program_end.h"

#include <utility>

namespace platform {

bool HandlerGate::run(const std::function<void()>& handler)
{
    if (running_)
        return false;
    running_ = true;
    if (changed_)
        changed_(true);
    // ProgramEnd derives from std::exception, so its catch must come first or its exit code would
    // be lost.
    try {
        handler();
    } catch (const ProgramEnd& end) {
        clock_.requestEnd(end.exitCode());
        // The program is ending: what was held for this window no longer matters.
        held_ = nullptr;
        pendingClose_ = nullptr;
    } catch (const std::exception& error) {
        clock_.requestEndOnError(error.what());
        held_ = nullptr;
        pendingClose_ = nullptr;
    } catch (...) {
        clock_.requestEndOnError("an error of unknown kind");
        held_ = nullptr;
        pendingClose_ = nullptr;
    }
    // Cleared before the held handler starts, since run() would otherwise drop it.
    running_ = false;
    if (changed_)
        changed_(false);
    if (const std::function<void()> held = std::exchange(held_, nullptr))
        run(held);
    if (const std::function<void()> close = std::exchange(pendingClose_, nullptr))
        close();
    return true;
}

void HandlerGate::runOrHold(std::function<void()> handler)
{
    if (running_)
        held_ = std::move(handler);
    else
        run(handler);
}

bool HandlerGate::mayClose(std::function<void()> closeLater)
{
    if (!running_)
        return true;
    pendingClose_ = std::move(closeLater);
    return false;
}

}  // namespace platform
