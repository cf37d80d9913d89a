#pragma once

#include "platform/prompter.h"

#include <functional>
#include <map>
#include <string>

namespace shell {

// The windows the task selector opens.
enum class Task {
    PowerMeterVerification,  // frmPwrMtrRun
    Option003Runner,         // frmRun
    ControlPanel,            // frmControlPanel
    CalibrationFileInstaller,  // frmRestore
    ResultsManager,          // frmPwrMtrResults
    DiagnosticLogin,         // the login window of the diagnostic self test
};

// What the user calls the task, for messages.
std::string TaskTitle(Task task);

// Opens the task windows. Each window plugs in here as it is built; opening one that is not
// there says so plainly and returns false, so the selector never pretends a task ran.
class TaskHost {
public:
    explicit TaskHost(platform::Prompter& prompter) : prompter_(prompter) {}

    using Opener = std::function<void()>;
    // The opener shows the task's window and returns when it has closed.
    void provide(Task task, Opener opener) { openers_[task] = std::move(opener); }
    // Called to unload a task's window that ended with its run aborted.
    void provideUnload(Task task, Opener unload) { unloaders_[task] = std::move(unload); }

    bool available(Task task) const { return openers_.count(task) != 0; }
    // Runs the task; false when it is not part of this build (the user has been told).
    bool run(Task task);
    void unload(Task task);

private:
    platform::Prompter& prompter_;
    std::map<Task, Opener> openers_;
    std::map<Task, Opener> unloaders_;
};

}  // namespace shell
