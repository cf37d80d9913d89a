/*
 * Starts the program: shows the start-up window, opens VISA, checks the instruments, then puts the
 * summary in the window and runs the event loop. The order of the locals matters, since gpib holds
 * on to objects declared before it and they are destroyed after it.
 */
#include "instrument/gpib.h"
#include "instrument/instr_info.h"
#include "platform/program_end.h"
#include "platform/system_clock.h"
#include "platform/ui/qt_prompter.h"
#include "shell/instrument_summary.h"
#include "shell/program_setup.h"
#include "shell/ui/startup_window.h"
#include "shell/ui/uc_status_label.h"

#include <QApplication>

#include <filesystem>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const std::filesystem::path programFolder = QCoreApplication::applicationDirPath().toStdString();
    platform::QtPrompter prompter("Linkwright");
    platform::SystemClock clock;

    shell::StartupWindow window;
    prompter.setParent(&window);
    window.statusLabel()->setCaption("Running...");
    window.statusLabel()->setStatus(4);
    window.show();
    // The event loop is not running yet, so this lets the window appear before the search begins.
    clock.pumpEvents();

    try {
        const std::unique_ptr<visa::Visa> visa = shell::OpenConfiguredVisa(programFolder, prompter, clock);
        instrument::InstrumentRecord record;
        instrument::clsGPIB gpib(*visa, prompter, record, programFolder / instrument::kInstrInfoFileName);
        gpib.Check();
        window.statusLabel()->setCaption("Ready");
        window.statusLabel()->setStatus(1);
        window.setSummary(QString::fromStdString(shell::InstrumentSummary(gpib, record)));
        return QApplication::exec();
    } catch (const platform::ProgramEnd&) {
        // ProgramEnd thrown during the search lands here, past the event loop, and gives exit code
        // 1.
        return 1;
    }
}
