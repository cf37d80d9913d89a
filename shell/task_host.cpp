/*
 * Runs and unloads the selector's tasks through the functions registered for them, and names the
 * tasks for messages.
 */
#include "shell/task_host.h"

namespace shell {

std::string TaskTitle(Task task)
{
    switch (task) {
    case Task::PowerMeterVerification:
        return "The power meter verification";
    case Task::Option003Runner:
        return "The Option 003 verification";
    case Task::ControlPanel:
        return "The source calibration control panel";
    case Task::CalibrationFileInstaller:
        return "The calibration file installer";
    case Task::ResultsManager:
        return "The results file manager";
    case Task::DiagnosticLogin:
        return "The diagnostic self test";
    }
    // Reached only by a value outside the enumeration.
    return "This task";
}

bool TaskHost::run(Task task)
{
    const auto opener = openers_.find(task);
    if (opener == openers_.end()) {
        prompter_.tell({}, TaskTitle(task) + " is not available in this build of Linkwright.");
        return false;
    }
    // Returns when the opener does, so true means the window was opened and closed, not that its
    // task succeeded.
    opener->second();
    return true;
}

void TaskHost::unload(Task task)
{
    const auto unloader = unloaders_.find(task);
    // Unlike run, a task without an unloader is passed over silently.
    if (unloader != unloaders_.end())
        unloader->second();
}

}  // namespace shell
