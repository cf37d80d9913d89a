/*
 * Presents the power meter verification as a window and serves as the run's view. Load prepares
 * the instruments and sets the window up; Run Test then calls PowerMeterRun::Run, which reports
 * back through the view methods while the buttons change the controls_ it reads. Running, saving,
 * printing and log actions started from the window go through gate_, and event, activate and
 * closeEvent ask it whether something is in progress. Apart from a failed Load, the window is left
 * through finish, which records the ending, hides the window and emits finished.
 */
#include "powermeter/ui/frm_pwr_mtr_run.h"

#include "platform/ui/fixed_pitch_font.h"
#include "powermeter/prepare_instruments.h"
#include "powermeter/ui/frm_setup.h"
#include "powermeter/ui/uc_logger.h"
#include "results/file_saver.h"
#include "results/ui/uc_file_saver.h"
#include "shell/ui/frm_about.h"
#include "shell/ui/frm_help.h"
#include "shell/ui/indicator_lamp.h"
#include "shell/ui/result_output_items.h"
#include "shell/ui/runner_widgets.h"
#include "shell/ui/uc_status_label.h"
#include "platform/version_text.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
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

frmPwrMtrRun::frmPwrMtrRun(PwrMtrWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window),
      services_(std::move(services)),
      log_(services_.run.log),
      gate_(services_.run.clock),
      txtResult_(shell::ReportBox("txtResult")),
      txtLog_(shell::ReportBox("txtLog")),
      lblMeas_(new QLabel("0")),
      lblFail_(new QLabel("0")),
      lblLoop_(new QLabel),
      shpLoop_(new shell::IndicatorLamp),
      shpStopOnFail_(new shell::IndicatorLamp),
      ucStatusLabel1_(new shell::ucStatusLabel),
      ucLogger1_(new ucLogger(services_.run.log)),
      ucPrinter1_(new results::ucPrinter(services_.run.prompter, services_.run.clock, services_.printerChooser)),
      ucFileSaver1_(new results::ucFileSaver(services_.run.prompter, services_.run.clock,
                                             services_.dataFolder))
{
    setWindowTitle("Power Meter Verify Test");
    // The run is given this window as its view and a reference to controls_, so a button pressed
    // during a run takes effect without restarting it. Both must outlive run_.
    run_ = std::make_unique<PowerMeterRun>(services_.run, *this, controls_);
    frmSetup_ = std::make_unique<frmSetup>(this);
    // Has no parent, so it is a top-level window of its own, and frmAdjust_ owns it instead of
    // Qt's parent tree.
    auto* adjust = new QWidget(nullptr, Qt::Window);
    adjust->setObjectName("frmAdjust");
    adjust->setWindowTitle("Adjustment or Calibration");
    auto* txtInfo = new QLabel;
    // showThermalNullWindow finds the label by this name and uses the result unchecked, so the two
    // names must stay the same.
    txtInfo->setObjectName("txtInfo");
    (new QVBoxLayout(adjust))->addWidget(txtInfo);
    frmAdjust_.reset(adjust);

    // The position is the button's index in cmd_ and part of its object name. Positions 2 and 3
    // have no button, so code that uses cmd_ by index must leave them out.
    const char* captions[] = {"&Run Test", "&Manage Results", nullptr, nullptr, "&Pause", "&Abort", "&Loop Tests",
                              "&Stop On Failure"};
    for (std::size_t i = 0; i < cmd_.size(); ++i) {
        if (captions[i] == nullptr)
            continue;
        cmd_[i] = new QPushButton(captions[i]);
        cmd_[i]->setObjectName(QString("cmd%1").arg(i));
    }
    cmd_[4]->setToolTip("Pauses the test");
    // Pause becomes available when runTest starts, and Abort only while the run is held, through
    // showPaused.
    cmd_[4]->setEnabled(false);
    cmd_[5]->setEnabled(false);
    lblMeas_->setObjectName("lblMeas");
    lblFail_->setObjectName("lblFail");
    lblLoop_->setObjectName("lblLoop");
    lblLoop_->setVisible(false);
    auto* version = new QLabel(QString::fromStdString("Version: " + platform::ProgramVersionText()));
    version->setObjectName("lblVersion");

    // Must come before the layout below, which takes the menu bar and the lamps of outputItems_
    // that are created here.
    buildMenus();
    connect(cmd_[0], &QPushButton::clicked, this, [this] { gate_.run([this] { runTest(); }); });
    // Lets eventFilter see the mouse press before the button does, which is how Shift with Run
    // Test is noticed.
    cmd_[0]->installEventFilter(this);
    connect(cmd_[1], &QPushButton::clicked, this, [this] {
        gate_.run([this] {
            if (services_.manageResults)
                services_.manageResults();
        });
    });
    // Pause, Abort, Loop and Stop On Failure don't go through gate_, because they have to work
    // while a run started through it is still going on.
    connect(cmd_[4], &QPushButton::clicked, this, [this] { togglePause(); });
    connect(cmd_[5], &QPushButton::clicked, this, [this] {
        run_->Abort();
        lblLoop_->setVisible(false);
    });
    connect(cmd_[6], &QPushButton::clicked, this, [this] { toggleLoop(); });
    connect(cmd_[7], &QPushButton::clicked, this, [this] { toggleStopOnFailure(); });

    auto* boxes = new QSplitter(Qt::Vertical);
    boxes->addWidget(txtResult_);
    boxes->addWidget(txtLog_);
    boxes->setStretchFactor(0, 3);
    boxes->setStretchFactor(1, 1);

    auto* counts = new QGridLayout;
    counts->addWidget(new QLabel("Measurements:"), 0, 0);
    counts->addWidget(lblMeas_, 0, 1);
    counts->addWidget(new QLabel("Failures:"), 1, 0);
    counts->addWidget(lblFail_, 1, 1);
    counts->addWidget(lblLoop_, 2, 0, 1, 2);
    auto* side = new QVBoxLayout;
    for (int i : {0, 1, 4, 5})
        side->addWidget(cmd_[static_cast<std::size_t>(i)]);
    side->addWidget(shell::LampWith(shpLoop_, "shpLoop", cmd_[6]));
    side->addWidget(shell::LampWith(shpStopOnFail_, "shpStopOnFail", cmd_[7]));
    side->addWidget(shell::LampWith(outputItems_->saveAllLamp(), "shpSaveAll", new QLabel("Save all results")));
    side->addWidget(shell::LampWith(outputItems_->printAllLamp(), "shpPrintAll", new QLabel("Print all results")));
    side->addLayout(counts);
    side->addStretch();
    side->addWidget(ucLogger1_);
    side->addWidget(ucPrinter1_);
    side->addWidget(ucFileSaver1_);
    auto* body = new QHBoxLayout;
    body->addWidget(boxes, 1);
    body->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ucStatusLabel1_, 1);
    bottom->addWidget(version);
    // Adding the nested layouts to the window's own makes the window the parent of their widgets,
    // so Qt deletes them together with it.
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar_);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);
    // Leaves room for 90 characters of the fixed-pitch font, so report columns of that width
    // aren't wrapped or cut.
    txtResult_->setMinimumWidth(QFontMetrics(platform::FixedPitchFont()).horizontalAdvance(QString(90, 'x')));
    resize(1100, 720);
}

frmPwrMtrRun::~frmPwrMtrRun() = default;

QAction* frmPwrMtrRun::mnuSaveAll() const
{
    return outputItems_->saveAll();
}

void frmPwrMtrRun::buildMenus()
{
    menuBar_ = new QMenuBar(this);
    mnuFile_ = menuBar_->addMenu("&File");
    // The three callbacks tell whether there is a report to output, save it and print it. The
    // first looks at the text box, while the other two take the full text from the run, since the
    // box may show only the last lines.
    outputItems_ = new shell::ResultOutputItems(
        mnuFile_, controls_.saveAll, controls_.printAll,
        {[this] { return !txtResult_->toPlainText().isEmpty(); },
         [this] { gate_.run([this] { saveReport(reportText()); }); },
         [this] { gate_.run([this] { printReport(reportText()); }); }});
    outputItems_->saveAll()->setChecked(true);  // the first activation clears it
    mnuFile_->addAction("&Add Comment", this, [this] {
        gate_.run([this] {
            // The dialog starts from the present comment, and what it returns replaces it.
            if (services_.askComment)
                services_.run.flags.TestComments = services_.askComment(services_.run.flags.TestComments);
        });
    });
    // The entry exists only when a certificate service was supplied, so its handler can use the
    // pointer without a test.
    if (services_.certificates != nullptr) {
        mnuFile_->addAction("Print Ce&rtificate...", this, [this] {
            gate_.run([this] {
                services_.certificates->printLatest(services_.dataFolder, services_.run.record.InstrSerial[kTestSet],
                                                    results::RunKind::PowerMeterVerification);
            });
        });
    }
    mnuFile_->addAction("E&xit", this, [this] { gate_.run([this] { exitWindow(); }); });
    mnuLog_ = menuBar_->addMenu("Lo&g");
    mnuOnOff_ = mnuLog_->addAction("&On", this, [this] { gate_.run([this] { switchLog(); }); });
    mnuLog_->addAction("&Clear", this, [this] { gate_.run([this] { clearLog(); }); });
    mnuLog_->addAction("&Print", this, [this] {
        gate_.run([this] {
            // Prints the text as the log box shows it, not a fresh copy from log_.
            ucPrinter1_->setText(txtLog_->toPlainText().toStdString());
            ucPrinter1_->PrintIt2();
        });
    });
    mnuHelp_ = menuBar_->addMenu("&Help");
    mnuHelp_->addAction("&Power Meter Verify Help", this, [this] {
        shell::ShowHelpWindow(shell::HelpWindow::PowerMeterTest, services_.run.programFolder);
    });
    mnuHelp_->addAction("&About", this, [this] { shell::ShowAboutBox(services_.run.programFolder, services_.dataFolder); });
}

// Returns false when the instruments aren't all there. The window is then already hidden, the run
// is marked as aborted and the selector's tick for this test is taken away, so the caller has
// nothing to undo.
bool frmPwrMtrRun::Load()
{
    setStatus(4);
    shell::RunFlags& flags = services_.run.flags;
    // runTest compares this flag after the run to decide whether a chained sequence may go on.
    flags.PowerMeterVerifyStatus = "PASS";
    services_.run.clock.pumpEvents();
    services_.run.gpib.Check();
    if (!PrepareInstruments(services_.run.gpib, services_.run.record, services_.run.prompter)) {
        hide();
        flags.RunAborted = true;
        services_.selector.set(ChoiceBox::PwrMeterVerify, 0);
        return false;
    }
    setStatus(2);
    // The setting and its lamp are separate and have to be changed together.
    controls_.stopOnFailure = true;
    shell::SetIndicator(*shpStopOnFail_, true);
    // Cleared before the direct call so that the window system's own first activation event
    // doesn't trigger a second one. That would matter, because activate inverts the Save All tick
    // each time.
    deactivated_ = false;
    activate();
    return true;
}

bool frmPwrMtrRun::eventFilter(QObject* watched, QEvent* event)
{
    // Shift held while the mouse goes down on Run Test shows the compiled script; the click that
    // follows starts the run as usual.
    if (watched == cmd_[0] && event->type() == QEvent::MouseButtonPress &&
        (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ShiftModifier))
        gate_.run([this] { showCompiledScript(); });
    return QWidget::eventFilter(watched, event);
}

void frmPwrMtrRun::showCompiledScript()
{
    const std::optional<CompiledScript> script = run_->CompileScript();
    if (!script)
        return;
    // Skips element 0, the placeholder, which is present even in an empty script, so the range is
    // valid.
    showReport(std::vector<std::string>(script->lines.begin() + 1, script->lines.end()));
}

bool frmPwrMtrRun::event(QEvent* event)
{
    // Becoming active again sets the window up for the next run; not in the middle of one, where
    // it would offer Run Test again and empty the report being written. The first activation is
    // the end of loading, whether or not the window system reports one.
    if (event->type() == QEvent::WindowDeactivate)
        deactivated_ = true;
    // The flag is cleared only when the set-up is really queued. If the user leaves and returns
    // during a run, it stays set, and the next activation after the run does the work.
    if (event->type() == QEvent::WindowActivate && deactivated_ && !gate_.running() && !ending_) {
        deactivated_ = false;
        // Queued, so the set-up runs after Qt has finished delivering the activation event and not
        // from within it.
        QMetaObject::invokeMethod(this, [this] { activate(); }, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void frmPwrMtrRun::activate()
{
    // Tested again although event has tested it, because a run or the ending may have begun while
    // the queued call was waiting.
    if (gate_.running() || ending_)
        return;
    setStatus(4);
    outputItems_->printCurrent()->setEnabled(false);
    outputItems_->saveCurrent()->setEnabled(false);
    cmd_[0]->setEnabled(true);
    cmd_[1]->setEnabled(true);
    setWindowTitle("Power Meter Verify Test");
    // Empties only the box; the run keeps its report. The print and save entries are therefore
    // disabled above.
    txtResult_->clear();
    setStatus(2);
    // The log is switched on whatever the user chose before, and the menu entry and the box are
    // brought in line with it.
    ucLogger1_->setLogOn(true);
    mnuOnOff_->setText("&Off");
    txtLog_->setVisible(true);
    showLog(log_.LogText());
    // Inverts the tick at each activation: set by buildMenus, cleared by the first, set again by
    // the second.
    outputItems_->saveAll()->setChecked(!outputItems_->saveAll()->isChecked());
    outputItems_->apply();
}

// Puts the window into its running state, stays in Run until the passes are over, and then decides
// whether the window remains. The menus and buttons disabled here are enabled again by stopped.
void frmPwrMtrRun::runTest()
{
    cmd_[4]->setEnabled(true);
    for (QMenu* menu : {mnuFile_, mnuLog_, mnuHelp_})
        menu->setEnabled(false);
    cmd_[0]->setEnabled(false);
    cmd_[1]->setEnabled(false);
    const PowerMeterRun::RunEnd end = run_->Run();
    if (ucStatusLabel1_->status() == 1)
        QApplication::beep();
    if (end == PowerMeterRun::RunEnd::ScriptFailed) {
        finish(Ending::ShowSelector);
        return;
    }
    // Applies when this test is one of a chain with the source calibration: a pass goes on to the
    // control panel and anything else returns to the selector. With only one of the two ticked,
    // the window stays open for another run.
    if (services_.selector.ticked(ChoiceBox::SrcCal) && services_.selector.ticked(ChoiceBox::PwrMeterVerify))
        finish(services_.run.flags.PowerMeterVerifyStatus == "PASS" ? Ending::HandOverToControlPanel
                                                                    : Ending::ShowSelector);
}

void frmPwrMtrRun::finish(Ending ending)
{
    // Set before hiding, since event, activate and closeEvent test it and must not set up or
    // finish a window that is already on its way out.
    ending_ = ending;
    frmAdjust_->hide();
    hide();
    emit finished();
}

void frmPwrMtrRun::exitWindow()
{
    // While the self-diagnosis is ticked, Exit does nothing.
    if (services_.selector.ticked(ChoiceBox::SelfDiag))
        return;
    finish(Ending::ShowSelector);
}

void frmPwrMtrRun::closeEvent(QCloseEvent* event)
{
    // Once an ending is recorded the close is allowed through, without calling finish and emitting
    // the signal a second time.
    if (ending_) {
        event->accept();
        return;
    }
    // Refused by default: the window is left by hiding it in finish, or by the later close() call
    // handed to gate_ when an action is still going on.
    event->ignore();
    // A run going on ends at its next statement; the window closes once it has.
    if (gate_.running())
        run_->Abort();
    if (gate_.mayClose([this] { close(); }))
        finish(Ending::ShowSelector);
}

void frmPwrMtrRun::togglePause()
{
    run_->PauseClicked();
}

void frmPwrMtrRun::toggleLoop()
{
    // Changed before LoopToggled is called, so the run finds the new value when it restarts its
    // counts. The label restarts at "Loop: 1" to match.
    controls_.loop = !controls_.loop;
    shell::SetIndicator(*shpLoop_, controls_.loop);
    lblLoop_->setText("Loop: 1");
    lblLoop_->setVisible(controls_.loop);
    run_->LoopToggled();
}

void frmPwrMtrRun::toggleStopOnFailure()
{
    controls_.stopOnFailure = !controls_.stopOnFailure;
    shell::SetIndicator(*shpStopOnFail_, controls_.stopOnFailure);
}

void frmPwrMtrRun::switchLog()
{
    const bool on = !ucLogger1_->LogOn();
    ucLogger1_->setLogOn(on);
    // The entry names what a click will do, so it reads "&Off" while the log is on.
    mnuOnOff_->setText(on ? "&Off" : "&On");
    txtLog_->setVisible(on);
    if (on)
        showLog(log_.LogText());
}

void frmPwrMtrRun::clearLog()
{
    if (services_.run.prompter.ask({"Question", "Are you sure you want to clear the log?", platform::Buttons::YesNo}) !=
        platform::Answer::Yes)
        return;
    const platform::WriteResult cleared = log_.Clear();
    if (!cleared)
        services_.run.prompter.tell("Notification", cleared.error);
    // Read back from log_ even after a failed clear, so the box shows what the log really holds
    // and not what was asked for.
    showLog(log_.LogText());
    services_.run.clock.pumpEvents();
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

void frmPwrMtrRun::setCounts(int measurements, int failures)
{
    lblMeas_->setText(QString::number(measurements));
    lblFail_->setText(QString::number(failures));
}

void frmPwrMtrRun::setStatus(long state)
{
    ucStatusLabel1_->setStatus(state);
}

void frmPwrMtrRun::setStatusCaption(const std::string& caption)
{
    ucStatusLabel1_->setCaption(QString::fromStdString(caption));
}

void frmPwrMtrRun::showLoopPass(int pass)
{
    lblLoop_->setText(QString("Loop: %1").arg(pass));
    lblLoop_->setVisible(true);
}

void frmPwrMtrRun::showPaused(bool paused)
{
    cmd_[4]->setText(paused ? "&Resume" : "&Pause");
    cmd_[4]->setToolTip(paused ? "To continue with testing" : "Pauses the test");
    // Abort follows the held state: it can be pressed only while the run is paused, and resuming
    // disables it again.
    cmd_[5]->setEnabled(paused);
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
    // Draws the window at once. show() only schedules the painting, and the text could stay blank
    // while the calibration keeps the program busy.
    frmAdjust_->repaint();
}

void frmPwrMtrRun::showLog(const std::string& logText)
{
    shell::ShowEnd(txtLog_, QString::fromStdString(logText));
}

void frmPwrMtrRun::reinitialise()
{
    activate();
}

void frmPwrMtrRun::printReport(const std::string& text)
{
    ucPrinter1_->setText(text);
    ucPrinter1_->PrintIt2();
}

// Serves both the menu entry and the run's saving after each pass; the test set's serial number is
// read at the time of saving.
void frmPwrMtrRun::saveReport(const std::string& text)
{
    ucFileSaver1_->SaveFile(text, services_.run.record.InstrSerial[kTestSet], false);
}

void frmPwrMtrRun::stopped()
{
    cmd_[4]->setEnabled(false);
    cmd_[5]->setEnabled(false);
    // Puts the "&Pause" caption back, which still reads "&Resume" when the run was aborted while
    // held.
    showPaused(false);
    cmd_[5]->setEnabled(false);
    for (QMenu* menu : {mnuFile_, mnuLog_, mnuHelp_})
        menu->setEnabled(true);
    cmd_[0]->setEnabled(true);
    cmd_[1]->setEnabled(true);
    shell::SetIndicator(*shpLoop_, false);
    shell::SetIndicator(*shpStopOnFail_, false);
    // Fills the box before the output items are refreshed, because their check for a report looks
    // at the text in it.
    showReport(run_->report());
    outputItems_->refresh();
    txtResult_->setFocus();
}

}  // namespace powermeter
