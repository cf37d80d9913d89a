// Burstwise, the 8PSK source verification of the T530: its start (modMain's Main). It finds the
// one T530 on the bus through the same VISA layer and settings file as Linkwright.
#include "burstwise/startup.h"
#include "burstwise/ui/frm_splash.h"
#include "platform/program_end.h"
#include "platform/single_instance.h"
#include "platform/system_clock.h"
#include "platform/ui/qt_prompter.h"
#include "app/program_setup.h"

#include <QApplication>

#include <filesystem>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const std::filesystem::path programFolder = QCoreApplication::applicationDirPath().toStdString();
    platform::QtPrompter prompter("Burstwise");
    platform::SystemClock clock;
    burstwise::frmSplash splash;
    try {
        splash.show();
        QApplication::processEvents();
        const platform::SingleInstance instance("Burstwise", platform::UserRuntimeFolder());
        burstwise::RefuseSecondCopy(!instance.acquired(), prompter);
        const platform::AppSettings settings = app::LoadSettings(programFolder, prompter);
        const std::unique_ptr<visa::IoTrace> trace = app::OpenConfiguredTrace(settings, programFolder);
        const std::unique_ptr<visa::Visa> visa = app::OpenConfiguredVisa(settings, prompter, clock, trace.get());
        burstwise::clsVisa visaSession(*visa, prompter, clock);
        burstwise::FindTheT530(visaSession, prompter, [&splash](const std::string& status) { splash.setStatus(status); });
        splash.hide();
        // The verification window comes with the test sequence; until then the search is all
        // this build does, and it says so rather than pretend to verify.
        const burstwise::clsVantor& testSet = visaSession.getT530(0);
        prompter.tell({}, "Found the T530 " + testSet.VantorSerialNumber() + " (" + testSet.VantorTA() + ") at " +
                              testSet.VantorInterface() + "::" + std::to_string(testSet.VantorAddr()) +
                              ". The 8PSK source verification is not part of this build yet.");
        return 0;
    } catch (const platform::ProgramEnd& end) {
        return end.exitCode();
    } catch (const std::exception& error) {
        return platform::ReportUnexpectedError(prompter, error.what());
    }
}
