#include "platform/handler_gate.h"

#include "platform/program_end.h"

#include <utility>

namespace platform {

bool HandlerGate::run(const std::function<void()>& handler)
{
    if (running_)
        return false;
    running_ = true;
    try {
        handler();
    } catch (const ProgramEnd& end) {
        clock_.requestEnd(end.exitCode());
        // The program is ending: a close held for this window no longer matters.
        pendingClose_ = nullptr;
    } catch (const std::exception& error) {
        clock_.requestEndOnError(error.what());
        pendingClose_ = nullptr;
    } catch (...) {
        clock_.requestEndOnError("an error of unknown kind");
        pendingClose_ = nullptr;
    }
    running_ = false;
    if (const std::function<void()> close = std::exchange(pendingClose_, nullptr))
        close();
    return true;
}

bool HandlerGate::mayClose(std::function<void()> closeLater)
{
    if (!running_)
        return true;
    pendingClose_ = std::move(closeLater);
    return false;
}

}  // namespace platform
