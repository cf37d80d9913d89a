/*
 * Drives the power meter verification from a Qt window: it checks the instruments, starts the run,
 * shows the report and the log, and records how the window ended. The owner calls Load first; when
 * that succeeds it ends in activate, which empties the report and readies the buttons, and a later
 * return to the window does the same. Calls go both ways between the window and its PowerMeterRun:
 * the buttons call into the run, and the run reports back through the view methods. The gate,
 * while a handler is working, and ending_, once finish has been called, both hold back that reset.
 */
#include "powermeter/ui/frm_pwr_mtr_run.h"

#include "platform/version_text.h"
#include "powermeter/prepare_instruments.h"
#include "powermeter/ui/frm_setup.h"
#include "powermeter/ui/uc_logger.h"
#include "results/ui/uc_file_saver.h"
#include "results/ui/uc_printer.h"
#include "shell/runner_helpers.h"
#include "shell/ui/frm_about.h"
#include "shell/ui/frm_help.h"
#include "shell/ui/indicator_lamp.h"
#include "shell/ui/result_output_items.h"
#include "shell/ui/runner_widgets.h"
#include "shell/ui/uc_status_label.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace powermeter {
namespace {

using instrument::kTestSet;
using shell::ChoiceBox;

}  // namespace

// log_ and the logger are bound through windowServices_, not through the argument it was moved
// from, so windowServices_ must stay declared ahead of them in the class.
frmPwrMtrRun::frmPwrMtrRun(PwrMtrWindowServices services, QWidget* parent)
    : RunnerWindow({services.run.prompter, services.run.clock, services.outputs, controls_.saveAll, controls_.printAll,
                    controls_.stopOnFailure},
                   parent),
      windowServices_(std::move(services)),
      log_(windowServices_.run.log),
      cmdManageResults_(new QPushButton("&Manage Results")),
      txtLog_(shell::ReportBox("txtLog")),
      ucLogger1_(new ucLogger(windowServices_.run.log))
{
    setWindowTitle("Power Meter Verify Test");
    run_ = std::make_unique<PowerMeterRun>(windowServices_.run, *this, controls_);
    // This window has both a parent and a unique_ptr. Members are destroyed before QWidget deletes
    // its children, so the unique_ptr goes first and the parent no longer lists the window.
    frmSetup_ = std::make_unique<frmSetup>(this);
    // Without a parent, this top-level window belongs to frmAdjust_ alone; its layout and label
    // are deleted with it.
    auto* adjust = new QWidget(nullptr, Qt::Window);
    adjust->setObjectName("frmAdjust");
    adjust->setWindowTitle("Adjustment or Calibration");
    auto* txtInfo = new QLabel;
    // showThermalNullWindow looks the label up by this name, so the two strings must stay equal.
    txtInfo->setObjectName("txtInfo");
    (new QVBoxLayout(adjust))->addWidget(txtInfo);
    frmAdjust_.reset(adjust);

    cmdManageResults_->setObjectName("cmdManageResults");
    betweenRuns(cmdManageResults_);
    connect(cmdManageResults_, &QPushButton::clicked, this, [this] {
        gate_.run([this] {
            if (windowServices_.manageResults)
                windowServices_.manageResults();
        });
    });
    // The filter sees the mouse press before the button does, which the Shift shortcut needs.
    runButton_->installEventFilter(this);
    auto* version = new QLabel(QString::fromStdString("Version: " + platform::ProgramVersionText()));
    version->setObjectName("lblVersion");
    buildMenus();

    auto* boxes = new QSplitter(Qt::Vertical);
    boxes->addWidget(txtResult_);
    boxes->addWidget(txtLog_);
    boxes->setStretchFactor(0, 3);
    boxes->setStretchFactor(1, 1);
    arrange(boxes, {.buttons = {cmdManageResults_}, .below = ucLogger1_, .besideStatus = version});
}

// Defined here because the header only forward-declares frmSetup, and unique_ptr needs the
// complete class to delete it.
frmPwrMtrRun::~frmPwrMtrRun() = default;

QPushButton* frmPwrMtrRun::cmd(int index) const
{
    const std::array<QPushButton*, 8> buttons{runButton_,   cmdManageResults_, nullptr,     nullptr,
                                              pauseButton_, abortButton_,      loopButton_, stopOnFailureButton_};
    // Indexes 2 and 3 give null. Anything outside 0 to 7 makes at() throw; that includes -1, which
    // the cast turns into a huge number.
    return buttons.at(static_cast<std::size_t>(index));
}

void frmPwrMtrRun::buildMenus()
{
    // The serial number is passed as a lambda so that it is read from the record when asked for,
    // not fixed while the menu is built. The run hears of a save only when saveReport returned a
    // path.
    buildFileMenu({{[this] {
                        if (const std::optional<std::filesystem::path> file = saveReport(reportText()))
                            run_->ReportSaved(*file);
                    },
                    [this] { printReport(reportText()); }},
                   windowServices_.run.flags.TestComments,
                   [this] { return windowServices_.run.record.InstrSerial[kTestSet]; },
                   results::RunKind::PowerMeterVerification});
    mnuSaveAll()->setChecked(true);  // the first activation clears it
    QMenu* log = menuBar_->addMenu("Lo&g");
    mnuOnOff_ = log->addAction("&On", this, [this] { gate_.run([this] { switchLog(); }); });
    log->addAction("&Clear", this, [this] { gate_.run([this] { clearLog(); }); });
    log->addAction("&Print", this, [this] {
        gate_.run([this] {
            printer_->setText(txtLog_->toPlainText().toStdString());
            printer_->PrintIt2();
        });
    });
    QMenu* help = menuBar_->addMenu("&Help");
    help->addAction("&Power Meter Verify Help", this, [this] {
        shell::ShowHelpWindow(shell::HelpWindow::PowerMeterTest, windowServices_.run.programFolder);
    });
    help->addAction("&About", this,
                    [this] { shell::ShowAboutBox(windowServices_.run.programFolder, windowServices_.outputs.dataFolder); });
}

// The run controls stay off until the instruments are prepared. PrepareInstruments is reached only
// after Check succeeds; if either fails, the window is hidden and the verification's box is
// cleared.
bool frmPwrMtrRun::Load()
{
    offerRunControls(false);
    setStatus(4);
    shell::RunFlags& flags = windowServices_.run.flags;
    flags.PowerMeterVerifyStatus = "PASS";
    // Lets the status just set appear before the instrument check. Other handlers can run here, so
    // the window may be closed before Load goes on.
    windowServices_.run.clock.pumpEvents();
    // Check is cut off only by the close box while a restart left under way is waited out.
    if (!windowServices_.run.gpib.Check() ||
        !PrepareInstruments(windowServices_.run.gpib, windowServices_.run.record, windowServices_.run.prompter)) {
        hide();
        flags.RunAborted = true;
        windowServices_.selector.set(ChoiceBox::PwrMeterVerify, 0);
        return false;
    }
    setStatus(2);
    controls_.stopOnFailure = true;
    shell::SetIndicator(*shpStopOnFail_, true);
    offerRunControls(true);
    // Focus lost while loading, say to a message box, must not count as leaving the window;
    // otherwise the next WindowActivate would reset it again and flip Save All back on.
    deactivated_ = false;
    activate();
    return true;
}

bool frmPwrMtrRun::eventFilter(QObject* watched, QEvent* event)
{
    // Shift held while the mouse goes down on Run Test shows the compiled script; the click that
    // follows starts the run as usual.
    if (watched == runButton_ && event->type() == QEvent::MouseButtonPress &&
        (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ShiftModifier))
        gate_.run([this] { showCompiledScript(); });
    return QWidget::eventFilter(watched, event);
}

void frmPwrMtrRun::showCompiledScript()
{
    const std::optional<CompiledScript> script = run_->CompileScript();
    if (!script)
        return;
    // Element 0 is the empty placeholder, so a script of three statements has four elements and
    // shows three lines.
    showReport(std::vector<std::string>(script->lines.begin() + 1, script->lines.end()));
}

bool frmPwrMtrRun::event(QEvent* event)
{
    // Becoming active again sets the window up for the next run; not in the middle of one, where
    // it would offer Run Test again and empty the report being written. The first activation is
    // the end of loading, whether or not the window system reports one.
    // Focus lent while a handler of the window runs (to its set-up and adjust windows, a message
    // box) is no leaving: coming back from it would flip Save All and clear the report just made.
    if (event->type() == QEvent::WindowDeactivate && !gate_.running())
        deactivated_ = true;
    if (event->type() == QEvent::WindowActivate && deactivated_ && !gate_.running() && !ending_) {
        deactivated_ = false;
        // Queued, so that the activation event is dealt with first. A run may have started or the
        // window ended before the call arrives, which is why activate tests the gate and ending_
        // again.
        QMetaObject::invokeMethod(this, [this] { activate(); }, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void frmPwrMtrRun::activate()
{
    if (gate_.running() || ending_)
        return;
    setStatus(4);
    runButton_->setEnabled(true);
    cmdManageResults_->setEnabled(true);
    setWindowTitle("Power Meter Verify Test");
    txtResult_->clear();
    setStatus(2);
    // Logging comes back on here even if the user had switched it off. This also reads the log
    // file again, so it has to precede showLog.
    ucLogger1_->setLogOn(true);
    mnuOnOff_->setText("&Off");
    txtLog_->setVisible(true);
    showLog(log_.LogText());
    // Starting from the tick set in buildMenus, the activation in Load leaves this off, the next
    // one on, the one after that off, unless the user changes it in between.
    mnuSaveAll()->setChecked(!mnuSaveAll()->isChecked());
    outputItems_->apply();
}

// A failed script ends the window whatever is ticked. Otherwise it ends only when source
// calibration and verification are both ticked, and then PASS leads to the control panel and any
// other status to the selector. In the remaining cases the window stays open for another run.
void frmPwrMtrRun::runTest()
{
    showRunning();
    const PowerMeterRun::RunEnd end = run_->Run();
    if (statusLabel_->status() == 1)
        QApplication::beep();
    if (end == PowerMeterRun::RunEnd::ScriptFailed) {
        finish(Ending::ShowSelector);
        return;
    }
    if (windowServices_.selector.ticked(ChoiceBox::SrcCal) && windowServices_.selector.ticked(ChoiceBox::PwrMeterVerify))
        finish(windowServices_.run.flags.PowerMeterVerifyStatus == "PASS" ? Ending::HandOverToControlPanel
                                                                          : Ending::ShowSelector);
}

void frmPwrMtrRun::finish(Ending ending)
{
    // Set before hide() and finished(), because event and activate hold back the reset once it has
    // a value, and the task reads it after the signal.
    ending_ = ending;
    frmAdjust_->hide();
    hide();
    emit finished();
}

void frmPwrMtrRun::exitWindow()
{
    // With this box ticked the exit is ignored and the window stays; closeNow calls finish
    // directly and is not held back by it.
    if (windowServices_.selector.ticked(ChoiceBox::SelfDiag))
        return;
    finish(Ending::ShowSelector);
}

void frmPwrMtrRun::togglePause()
{
    run_->PauseClicked();
}

void frmPwrMtrRun::abortPressed()
{
    run_->Abort();
    lblLoop_->setVisible(false);
}

void frmPwrMtrRun::abortBeforeClosing()
{
    // The run ends at its next statement.
    run_->Abort();
}

void frmPwrMtrRun::toggleLoop()
{
    controls_.loop = !controls_.loop;
    shell::SetIndicator(*shpLoop_, controls_.loop);
    lblLoop_->setText("Loop: 1");
    lblLoop_->setVisible(controls_.loop);
    // Called last, when controls_.loop already holds the new value.
    run_->LoopToggled();
}

void frmPwrMtrRun::switchLog()
{
    const bool on = !ucLogger1_->LogOn();
    ucLogger1_->setLogOn(on);
    // The menu text names what the next click will do, the opposite of the present state.
    mnuOnOff_->setText(on ? "&Off" : "&On");
    txtLog_->setVisible(on);
    if (on)
        showLog(log_.LogText());
}

void frmPwrMtrRun::clearLog()
{
    platform::Prompter& prompter = windowServices_.run.prompter;
    if (prompter.ask({"Question", "Are you sure you want to clear the log?", platform::Buttons::YesNo}) !=
        platform::Answer::Yes)
        return;
    const platform::WriteResult cleared = log_.Clear();
    if (!cleared)
        prompter.tell("Notification", cleared.error);
    // Shown after a failed clear as well, so the box follows what the log still holds instead of
    // assuming it is empty.
    showLog(log_.LogText());
    windowServices_.run.clock.pumpEvents();
}

std::string frmPwrMtrRun::reportText() const
{
    return run_->reportText();
}

void frmPwrMtrRun::showReport(const std::vector<std::string>& lines)
{
    QStringList text;
    for (const std::string& line : lines)
        text << QString::fromStdString(line);
    shell::ShowEnd(txtResult_, text.join("\n"));
}

bool frmPwrMtrRun::showSetupMessage(const std::string& text)
{
    return frmSetup_->showText(text);
}

void frmPwrMtrRun::showSetupPicture(const std::filesystem::path& picture)
{
    frmSetup_->setPicture(picture);
}

void frmPwrMtrRun::showThermalNullWindow(bool shown)
{
    if (!shown) {
        frmAdjust_->hide();
        return;
    }
    frmAdjust_->setWindowTitle("Thermal Detector Calibration");
    frmAdjust_->findChild<QLabel*>("txtInfo")->setText("Calibrating the Thermal Detector Null, Please Wait...");
    frmAdjust_->show();
    // repaint() draws at once instead of leaving it to the event loop, which may not get a turn
    // until the nulling is over.
    frmAdjust_->repaint();
}

void frmPwrMtrRun::showLog(const std::string& logText)
{
    shell::ShowEnd(txtLog_, QString::fromStdString(logText));
}

void frmPwrMtrRun::reinitialise()
{
    // The tests in activate still apply: nothing is reset while a handler runs through the gate or
    // after the window has ended.
    activate();
}

void frmPwrMtrRun::printReport(const std::string& text)
{
    // The log menu prints through the same printer_, so the text has to be set before each print.
    printer_->setText(text);
    printer_->PrintIt2();
}

std::optional<std::filesystem::path> frmPwrMtrRun::saveReport(const std::string& text)
{
    return fileSaver_->SaveFile(text, windowServices_.run.record.InstrSerial[kTestSet], false);
}

void frmPwrMtrRun::stopped()
{
    showReport(run_->report());
    showStopped();
}

}  // namespace powermeter
