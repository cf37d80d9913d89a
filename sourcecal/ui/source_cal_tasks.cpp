/*
 * Registers three openers with the task selector, each building its window and helpers on the
 * stack when its task is chosen. The control panel and the login show themselves through
 * runUntil(), which spins a local event loop until the window signals that it is done. The file
 * installer needs no such loop: its restore runs straight through and the opener returns after it.
 * Settings that depend on the identified instruments are read from the shared record at each
 * opening, not at registration.
 */
#include "sourcecal/ui/source_cal_tasks.h"

#include "platform/system_clock.h"
#include "results/file_saver.h"
#include "shell/runner_helpers.h"
#include "sourcecal/restore.h"
#include "sourcecal/rfio_self_test.h"
#include "sourcecal/ui/frm_control_panel.h"
#include "sourcecal/ui/frm_login.h"
#include "sourcecal/ui/frm_restore.h"

#include <QEventLoop>


namespace sourcecal {
namespace {

// Shows a window and returns once it has said it is done (not merely hidden: the panel hides
// itself while its runs go on).
template <typename Window, typename Signal>
void runUntil(Window& window, Signal done)
{
    // The local loop keeps this call, and with it the window its caller holds on the stack, alive
    // until the signal comes. Handlers of the window run inside exec().
    QEventLoop loop;
    QObject::connect(&window, done, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
}

// Read when a run starts: the test set's serial number is known only once it has been identified.
std::optional<CalBackupSettings> backupSettings(const SourceCalTaskServices& s)
{
    // With backups switched off in the settings there is no value, and the panel and the installer
    // both go on without one.
    if (!s.settings.backupCalibrationData)
        return std::nullopt;
    return CalBackupSettings{results::DataFolder(s.writableFolder), s.record.InstrSerial[instrument::kTestSet],
                             platform::LocalNow};
}

CalRecordSettings recordSettings(const SourceCalTaskServices& s)
{
    using instrument::kPowerMeter;
    using instrument::kTestSet;
    // The serial number and both identities come from the record as it stands now, so a later
    // identification needs a fresh call.
    return {results::DataFolder(s.writableFolder), s.record.InstrSerial[kTestSet], s.record.InstrIdentity[kTestSet],
            s.record.InstrIdentity[kPowerMeter], platform::LocalNow, s.settings.metrology.standards,
            s.record.TestSetOptions, s.settings.metrology.uncertainty};
}

}  // namespace

void ProvideSourceCalTasks(shell::TaskHost& tasks, SourceCalTaskServices s)
{
    // The services are captured by copy because the parameter is gone by the time the task is
    // opened. Their reference members still point at the program's own objects, which must outlive
    // the registered tasks.
    tasks.provide(shell::Task::ControlPanel, [s] {
        // Done at each opening, before the panel can start a verification that adds to a report in
        // the data folder.
        MoveEarlierVerificationReports(s.writableFolder, results::DataFolder(s.writableFolder));
        ControlPanelServices panel{{s.gpib, s.prompter, s.clock, s.flags, shell::ReadDecimalSeparator(), nullptr, nullptr,
                                    backupSettings(s), recordSettings(s)},
                                   s.record,
                                   s.selector,
                                   s.selection,
                                   s.starter,
                                   s.settings.companions,
                                   s.programFolder,
                                   results::DataFolder(s.writableFolder),
                                   platform::LocalNow};
        frmControlPanel window(std::move(panel), s.programFolder);
        window.setCertificatePrinting(s.certificates);
        runUntil(window, &frmControlPanel::panelClosed);
    });
    tasks.provide(shell::Task::CalibrationFileInstaller, [s] {
        frmRestore window;
        // Shown without an event loop of its own, so that the lines the restore adds have a window
        // to appear in.
        window.show();
        CalFileTransfer transfer(s.gpib, s.clock, s.prompter);
        std::optional<CalBackup> backup;
        if (const std::optional<CalBackupSettings> settings = backupSettings(s))
            backup.emplace(s.gpib, s.prompter, s.clock, *settings);
        CalibrationFileRestore restore(transfer, s.prompter, s.clock, s.programFolder, std::move(backup));
        // The two ticks are read from the selector at this moment, and the restore takes over the
        // backup, if there is one.
        restore.Run(window, {.rfio = s.selector.ticked(shell::ChoiceBox::RFIO),
                             .option002 = s.selector.ticked(shell::ChoiceBox::Option002)});
    });
    tasks.provide(shell::Task::DiagnosticLogin, [s] {
        // The login window supplies the results window and the way to hide itself; a new self test
        // is built for each call.
        const auto selfTest = [s](RunWindow& results, const std::function<void()>& hideLogin) {
            RfioSelfTest(s.gpib, s.prompter, s.clock, results).Run(SelfTestStart::Login, true, hideLogin);
        };
        frmLogin window(LoginGate(s.settings.loginPasswordHashes), s.prompter, s.clock, selfTest, s.flags);
        runUntil(window, &frmLogin::loginClosed);
    });
}

}  // namespace sourcecal
