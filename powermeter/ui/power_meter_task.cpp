/*
 * Offers the verification to the task selector as a closure that opens the log, shows the window
 * and waits in a local event loop until the window ends. The ending is copied out and the window
 * destroyed before the control panel may start.
 */
#include "powermeter/ui/power_meter_task.h"

#include "platform/locale_info.h"
#include "platform/program_folders.h"
#include "powermeter/ui/frm_pwr_mtr_run.h"
#include "platform/system_clock.h"
#include "results/file_saver.h"
#include "shell/ui/runner_widgets.h"

#include <QEventLoop>

namespace powermeter {

void ProvidePowerMeterTask(shell::TaskHost& tasks, PowerMeterTaskServices s)
{
    // s is copied because the parameter is gone by the time the task runs; the objects its
    // references name must outlive the closure.
    tasks.provide(shell::Task::PowerMeterVerification, [s] {
        const std::filesystem::path logs = platform::LogsFolder(s.writableFolder);
        // The log an earlier version kept among the reports goes on in the logs.
        platform::MoveIntoFolder(results::DataFolder(s.writableFolder) / PassFailLog::kFileName, logs);
        // Declared outside the window's block because the window keeps a reference to it.
        PassFailLog log(logs);
        std::optional<frmPwrMtrRun::Ending> ending;
        {
            // The comments callback is built before the window exists, so it reaches the window
            // through this pointer, null until construction is over.
            frmPwrMtrRun* self = nullptr;
            frmPwrMtrRun window({{s.gpib, s.record, s.prompter, s.clock, s.flags, log, s.programFolder,
                                  platform::GetSystemDefaultLCID(), platform::LocalNow,
                                  results::RunRecordSettings{results::DataFolder(s.writableFolder), s.metrology.standards,
                                                             platform::LocalNow, s.metrology.uncertainty}},
                                 s.selector,
                                 [s] { s.tasks.run(shell::Task::ResultsManager); },
                                 {platform::PrintDialogChooser(nullptr),
                                  [&self](const std::string& current) { return shell::AskTestComments(self, current); },
                                  results::DataFolder(s.writableFolder), s.certificates}});
            self = &window;
            window.show();
            if (!window.Load())
                return;
            QEventLoop loop;
            QObject::connect(&window, &frmPwrMtrRun::finished, &loop, &QEventLoop::quit);
            // A finished() emitted during Load came before the connection above, so the loop would
            // never be told to quit.
            if (!window.ending())  // closed already while it loaded
                loop.exec();
            ending = window.ending();
        }
        if (ending == frmPwrMtrRun::Ending::HandOverToControlPanel)
            s.tasks.run(shell::Task::ControlPanel);
    });
}

}  // namespace powermeter
