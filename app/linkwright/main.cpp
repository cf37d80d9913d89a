// Linkwright, the field service program of the T530: its composition root. Here the settings
// choose the VISA backend (system library, sockets or the simulated bench) and every task module is
// put together around the task selector.
#include "app/program_setup.h"
#include "instrument/gpib.h"
#include "instrument/instr_info.h"
#include "option003/ui/option003_task.h"
#include "platform/process_starter.h"
#include "platform/program_folders.h"
#include "platform/program_end.h"
#include "platform/system_clock.h"
#include "platform/ui/qt_prompter.h"
#include "platform/ui/wait_indicator.h"
#include "powermeter/ui/power_meter_task.h"
#include "results/file_saver.h"
#include "results/ui/frm_pwr_mtr_results.h"
#include "shell/choices_controller.h"
#include "shell/ui/frm_choices.h"
#include "sourcecal/ui/source_cal_tasks.h"

#include <QApplication>

#include <filesystem>
#include <optional>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const platform::ProgramFolders folders = platform::LocateFolders(QCoreApplication::applicationDirPath().toStdString());
    const std::filesystem::path& programFolder = folders.readOnly;
    platform::QtPrompter prompter("Linkwright");
    platform::SystemClock clock;
    platform::WaitIndicator waitIndicator;
    clock.showWaitsOn(&waitIndicator);
    shell::frmChoices window(programFolder, results::DataFolder(folders.writable), clock);
    prompter.setParent(&window);

    try {
        const platform::AppSettings settings = app::LoadSettings(folders, prompter);
        const std::unique_ptr<visa::IoTrace> trace = app::OpenConfiguredTrace(settings, folders.writable);
        const std::unique_ptr<visa::Visa> visa = app::OpenConfiguredVisa(settings, prompter, clock, trace.get(),
                                                                         app::IoThread::Own, folders.writable);
        window.setIoTrace(trace.get());
        instrument::InstrumentRecord record;
        instrument::clsGPIB gpib(*visa, prompter, record, programFolder / instrument::kInstrInfoFileName);
        shell::TaskHost tasks(prompter);
        tasks.provide(shell::Task::ResultsManager, [&] {
            results::frmPwrMtrResults selector({prompter, clock, platform::PrintDialogChooser(&window), {}},
                                               results::DataFolder(folders.writable), &window);
            selector.exec();
        });
        platform::SystemProcessStarter starter;
        shell::CalPanelSelection selection;
        shell::RunFlags flags;
        shell::ChoicesController controller(
            window, {gpib, record, prompter, clock, tasks, starter, settings.companions, selection, flags});
        sourcecal::ProvideSourceCalTasks(tasks, {gpib, record, prompter, clock, flags, controller.rules(), selection,
                                                 starter, settings, programFolder, folders.writable});
        powermeter::ProvidePowerMeterTask(
            tasks, {gpib, record, prompter, clock, flags, controller.rules(), tasks, programFolder, folders.writable});
        option003::ProvideOption003Task(tasks, {gpib, record, prompter, clock, flags, programFolder, folders.writable});
        window.attach(&controller);
        window.start();
        // Start-up may already have ended the program (no test set, Quit during the search):
        // there is then no event loop to leave.
        if (const std::optional<int> code = clock.endRequested())
            return *code;
        const int code = QApplication::exec();
        if (const std::optional<std::string>& error = clock.unexpectedError())
            return platform::ReportUnexpectedError(prompter, *error);
        return code;
    } catch (const platform::ProgramEnd& end) {
        return end.exitCode();
    } catch (const std::exception& error) {
        return platform::ReportUnexpectedError(prompter, error.what());
    }
}
