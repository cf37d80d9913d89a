// Burstwise, the 8PSK source verification of the T530: its start (modMain's Main). It finds the
// one T530 on the bus through the same VISA layer and settings file as Linkwright, and hands it
// to the test window, which stays open with the results until E&xit.
#include "burstwise/startup.h"
#include "burstwise/test_sequence.h"
#include "burstwise/ui/frm_do_test.h"
#include "burstwise/ui/frm_splash.h"
#include "platform/program_end.h"
#include "platform/program_folders.h"
#include "platform/single_instance.h"
#include "platform/system_clock.h"
#include "platform/ui/qt_prompter.h"
#include "platform/ui/wait_indicator.h"
#include "platform/ui/print_dialog.h"
#include "platform/version_text.h"
#include "results/file_saver.h"
#include "results/ui/certificate_printing.h"
#include "app/program_setup.h"

#include <QApplication>

#include <ctime>
#include <filesystem>

namespace {

// Passed as a callback to the certificate services and the test sequence, so each reads the time
// at the moment it needs it and not once at start. localtime_r fills the caller's own struct, so
// the result doesn't sit in a buffer shared with other code.
std::tm localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Has to come first: applicationDirPath below needs the application object, and so do the
    // widgets.
    QApplication application(argc, argv);
    const platform::ProgramFolders folders = platform::LocateFolders(QCoreApplication::applicationDirPath().toStdString());
    const std::filesystem::path& programFolder = folders.readOnly;
    platform::QtPrompter prompter("Burstwise");
    platform::SystemClock clock;
    platform::WaitIndicator waitIndicator;
    clock.showWaitsOn(&waitIndicator);
    burstwise::frmSplash splash;
    // The prompter and the clock are declared outside the block because the handlers at the end
    // still need the prompter after everything inside has been destroyed.
    try {
        splash.show();
        QApplication::processEvents();
        // Held as a named local so that it lives until the block is left, through the event loop
        // too. It is taken before the settings are read and the bus is opened, so a second copy is
        // refused before it touches an instrument.
        const platform::SingleInstance instance("Burstwise", platform::UserRuntimeFolder());
        burstwise::RefuseSecondCopy(!instance.acquired(), prompter);
        const platform::AppSettings settings = app::LoadSettings(folders, prompter);
        // Declared before the backend, which is given the raw pointer: locals are destroyed in
        // reverse order, so the trace outlives the calls recorded in it.
        const std::unique_ptr<visa::IoTrace> trace = app::OpenConfiguredTrace(settings, folders.writable);
        const std::unique_ptr<visa::Visa> visa = app::OpenConfiguredVisa(settings, prompter, clock, trace.get(),
                                                                         app::IoThread::Own, folders.writable);
        burstwise::clsVisa visaSession(*visa, prompter, clock);
        burstwise::MeasurementSettings measurementSettings;
        // The splash is the only display during the search, so the status texts go there through
        // the callback. The numbers returned are the ones prepareForTest takes below.
        const std::vector<int> testSets = burstwise::FindTheT530(
            visaSession, prompter, [&splash](const std::string& status) { splash.setStatus(status); });
        splash.hide();

        // The certificate of the run just made, from the record it left; the engineer's name is
        // asked the first time. Its dialogs belong to the window, made next with its own print and
        // save dialogs.
        std::optional<results::CertificatePrinting> certificates;
        // The window needs its certificate callback when it is made, but the sequence needs the
        // window. The callback therefore captures this pointer and the optional above by
        // reference, and does nothing until both are filled.
        const burstwise::TestSequence* running = nullptr;
        burstwise::frmDoTest window({prompter, clock, {}, {}, [&] {
                                         if (running != nullptr && certificates)
                                             certificates->printLatest(results::DataFolder(folders.writable),
                                                                       running->testSet().VantorSerialNumber(),
                                                                       results::RunKind::Burstwise);
                                     }});
        // Filled in only now because both dialog choosers take the finished window as their
        // parent.
        certificates.emplace(results::CertificateIssuing::Services{prompter, results::CertificateIssueDialog(&window),
                                                                   localNow, "Burstwise " + platform::ProgramVersionText(),
                                                                   settings.metrology,
                                                                   results::DataFolder(folders.writable)},
                             platform::PrintDialogChooser(&window));
        prompter.setParent(&window);
        burstwise::TestSequence sequence({visaSession, prompter, measurementSettings,
                                          burstwise::ReadDelayReferences(programFolder), platform::GetSystemDefaultLCID(),
                                          localNow,
                                          results::RunRecordSettings{results::DataFolder(folders.writable),
                                                                     settings.metrology.standards, localNow,
                                                                     settings.metrology.uncertainty}},
                                         window);
        // From here on the certificate callback can read the serial number of the test set in use.
        running = &sequence;
        // With an empty list the loop is skipped and the program goes straight to the event loop.
        for (int number : testSets) {
            sequence.prepareForTest(number);
            window.show();
            // The outcome may be empty; an empty optional never equals Cancelled, so such a run
            // goes on to the next test set or the event loop.
            const std::optional<burstwise::RunOutcome> outcome = window.run(sequence);
            // Whichever way the run ended, the test set gets its corrections back.
            sequence.tidyUp();
            // These checks follow tidyUp so that no early return can skip it. An unexpected error
            // is looked at first, so it is reported even if an end was requested as well.
            if (const std::optional<std::string>& error = clock.unexpectedError())
                return platform::ReportUnexpectedError(prompter, *error);
            if (const std::optional<int> code = clock.endRequested())
                return *code;
            // A cancelled run leaves without entering the event loop, so the window doesn't stay
            // open and any remaining test sets are not run.
            if (outcome == burstwise::RunOutcome::Cancelled)
                return 0;
        }
        // The sequence, the certificates and the VISA session stay alive during this call because
        // the window's handlers still use them.
        const int code = QApplication::exec();
        // An error met while the event loop ran arrives through the clock and not as an exception,
        // so it has to be asked for here.
        if (const std::optional<std::string>& error = clock.unexpectedError())
            return platform::ReportUnexpectedError(prompter, *error);
        return code;
    } catch (const platform::ProgramEnd& end) {
        // Ends the program with the code carried by the exception, without the error report that
        // the handler below gives.
        return end.exitCode();
    } catch (const std::exception& error) {
        return platform::ReportUnexpectedError(prompter, error.what());
    }
}
