/*
 * Builds the whole program in its constructor. The initializer list makes the parts, several of
 * them from parts made before them, and the body registers the task windows with tasks_ and then
 * connects the selector window to the controller. LoadSettings and OpenConfiguredVisa can leave by
 * throwing ProgramEnd, in which case the caller has no program object to start.
 */
#include "app/linkwright/linkwright_program.h"

#include "option003/ui/option003_task.h"
#include "platform/system_clock.h"
#include "platform/ui/print_dialog.h"
#include "platform/version_text.h"
#include "powermeter/ui/power_meter_task.h"
#include "results/file_saver.h"
#include "results/ui/frm_pwr_mtr_results.h"
#include "sourcecal/ui/source_cal_tasks.h"

namespace app {

// Members are made in the order the header declares them. record_, selection_ and flags_ are not
// in this list, yet gpib_ and controller_ take them, so they must stay declared ahead of those
// two.
LinkwrightProgram::LinkwrightProgram(shell::frmChoices& window, const platform::ProgramFolders& folders,
                                     platform::Prompter& prompter, platform::Clock& clock,
                                     platform::ProcessStarter& starter, IoThread ioThread)
    : window_(window),
      settings_(LoadSettings(folders, prompter)),
      trace_(OpenConfiguredTrace(settings_, folders.writable)),
      visa_(OpenConfiguredVisa(settings_, prompter, clock, trace_.get(), ioThread, folders.writable)),
      starter_(starter, *visa_),
      gpib_(*visa_, prompter, clock, record_, folders.readOnly / instrument::kInstrInfoFileName),
      tasks_(prompter),
      controller_(window, {gpib_, record_, prompter, clock, tasks_, starter_, settings_.companions, selection_, flags_}),
      certificates_({prompter, results::CertificateIssueDialog(&window), platform::LocalNow,
                     "Linkwright " + platform::ProgramVersionText(), settings_.metrology,
                     results::DataFolder(folders.writable)},
                    platform::PrintDialogChooser(&window))
{
    const std::filesystem::path& programFolder = folders.readOnly;
    // Null when the settings leave the trace off.
    window.setIoTrace(trace_.get());
    // The task runs after this constructor has returned, so prompter and clock, captured by
    // reference, must still exist then. The data folder is worked out now and held by value.
    tasks_.provide(shell::Task::ResultsManager, [this, &prompter, &clock, dataFolder = results::DataFolder(folders.writable)] {
        results::frmPwrMtrResults selector({prompter, clock, platform::PrintDialogChooser(&window_), {}}, dataFolder,
                                           &window_);
        selector.exec();
    });
    sourcecal::ProvideSourceCalTasks(tasks_, {gpib_, record_, prompter, clock, flags_, controller_.rules(), selection_,
                                              starter_, settings_, programFolder, folders.writable, &certificates_});
    powermeter::ProvidePowerMeterTask(tasks_, {gpib_, record_, prompter, clock, flags_, controller_.rules(), tasks_,
                                               programFolder, folders.writable, settings_.metrology, &certificates_});
    option003::ProvideOption003Task(tasks_, {gpib_, record_, prompter, clock, flags_, programFolder, folders.writable,
                                             settings_.metrology, &certificates_});
    // Comes last, so the window gets its controller once the tasks are registered.
    window.attach(&controller_);
}

}  // namespace app
