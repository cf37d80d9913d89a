#pragma once

#include "platform/clock.h"
#include "platform/prompter.h"

#include <stdexcept>
#include <string>

namespace platform {

// Thrown where the program must end: after a fatal instrument or data problem (whose message has
// already been shown to the user), or when the user quits in the middle of a wait. The top level
// catches it and closes the program cleanly with its exit code, so the logic never calls exit()
// itself and a test can observe the end.
class ProgramEnd : public std::runtime_error {
public:
    explicit ProgramEnd(const std::string& reason, int exitCode = 1) : std::runtime_error(reason), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

// Runs `body`; should it end by an exception (the program ending in one of its waits, a limit far
// out), `last` still runs before the exception goes on, and a failure of `last` cannot take its
// place. So a run's record tells how the run ended, however it did.
template <typename Body, typename Last>
decltype(auto) WithLastStep(Body&& body, Last&& last)
{
    try {
        return body();
    } catch (...) {
        try {
            last();
        } catch (...) {
        }
        throw;
    }
}

// Shows an error nobody expected (an exception that is not ProgramEnd) to the user and returns
// the exit code the program ends with.
inline int ReportUnexpectedError(Prompter& prompter, const std::string& what)
{
    prompter.tell({}, "The program met an error it cannot recover from and will end:\r\n\r\n" + what);
    return Clock::kUnexpectedErrorExit;
}

}  // namespace platform
