#pragma once

#include "platform/write_steps.h"

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// Stops every file write at one of its steps, counted from 1 over the whole action: the process
// is killed there (a crash or a power cut at that moment), or the step fails as on a full disk.
class WriteStepFaults {
public:
    // Runs `action` in a child process killed (SIGKILL) just before its write step `step`. True
    // when it died there; false when the action made fewer steps and ended normally.
    static bool KilledAtStep(const std::function<void()>& action, int step)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            stopAt() = step;
            made() = 0;
            platform::SetWriteStepHook([](platform::WriteStep) {
                if (++made() == stopAt())
                    ::raise(SIGKILL);
                return 0;
            });
            action();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // While it lives, write step `step` of this process fails with ENOSPC.
    explicit WriteStepFaults(int step)
    {
        stopAt() = step;
        made() = 0;
        platform::SetWriteStepHook([](platform::WriteStep) { return ++made() == stopAt() ? ENOSPC : 0; });
    }
    ~WriteStepFaults() { platform::SetWriteStepHook(nullptr); }
    WriteStepFaults(const WriteStepFaults&) = delete;
    WriteStepFaults& operator=(const WriteStepFaults&) = delete;

    // Whether the action got as far as the failing step.
    bool reached() const { return made() >= stopAt(); }

private:
    static int& stopAt()
    {
        static int step = 0;
        return step;
    }
    static int& made()
    {
        static int count = 0;
        return count;
    }
};

}  // namespace testing_support
