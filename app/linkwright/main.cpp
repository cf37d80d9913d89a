// Linkwright, the field service program of the T530: its composition root. Here the settings
// choose the VISA backend (system library, sockets or the simulated bench) and every task module is
// put together around the task selector.
#include "app/linkwright/linkwright_program.h"
#include "platform/program_end.h"
#include "platform/program_folders.h"
#include "platform/system_clock.h"
#include "platform/ui/qt_prompter.h"
#include "platform/ui/wait_indicator.h"
#include "results/file_saver.h"
#include "shell/ui/frm_choices.h"

#include <QApplication>

#include <optional>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const platform::ProgramFolders folders = platform::LocateFolders(QCoreApplication::applicationDirPath().toStdString());
    platform::QtPrompter prompter("Linkwright");
    platform::SystemClock clock;
    platform::WaitIndicator waitIndicator;
    clock.showWaitsOn(&waitIndicator);
    shell::frmChoices window(folders.readOnly, results::DataFolder(folders.writable), clock);
    prompter.setParent(&window);

    try {
        platform::SystemProcessStarter starter;
        app::LinkwrightProgram program(window, folders, prompter, clock, starter, app::IoThread::Own);
        program.start();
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
