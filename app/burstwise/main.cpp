// Burstwise, the 8PSK source verification of the T530: its start. It finds the one T530 on the
// bus through the same VISA layer and settings file as Linkwright, and hands it to the test
// window, which stays open with the results until E&xit.
#include "app/burstwise/burstwise_program.h"
#include "platform/program_folders.h"
#include "platform/single_instance.h"
#include "platform/system_clock.h"
#include "platform/ui/qt_prompter.h"
#include "platform/ui/wait_indicator.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const platform::ProgramFolders folders = platform::LocateFolders(QCoreApplication::applicationDirPath().toStdString());
    platform::QtPrompter prompter("Burstwise");
    platform::SystemClock clock;
    platform::WaitIndicator waitIndicator;
    clock.showWaitsOn(&waitIndicator);
    const platform::SingleInstance instance("Burstwise", platform::UserRuntimeFolder());
    app::BurstwiseProgram program(folders, prompter, clock, !instance.acquired(), app::IoThread::Own,
                                  [&prompter](QWidget& window) { prompter.setParent(&window); });
    return program.run([] { return QApplication::exec(); });
}
