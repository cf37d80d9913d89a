/*
 * Builds and drives the controls that the runner windows share, while a derived class supplies the
 * run itself through the virtual hooks. The derived class has to call buildFileMenu before
 * arrange, because arrange places lamps that come from outputItems_. Around a run, showRunning and
 * showStopped switch what is offered, and showHeld follows a pause. Run Test and the menu items
 * that may wait go through gate_, and closeEvent uses the same gate to put off a close until the
 * run has let go of the window.
 */
#include "results/ui/runner_window.h"

#include "platform/ui/fixed_pitch_font.h"
#include "results/ui/certificate_printing.h"
#include "results/ui/uc_file_saver.h"
#include "results/ui/uc_printer.h"
#include "shell/runner_helpers.h"
#include "shell/status_states.h"
#include "shell/ui/indicator_lamp.h"
#include "shell/ui/result_output_items.h"
#include "shell/ui/runner_widgets.h"
#include "shell/ui/uc_status_label.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace results {
namespace {

QPushButton* button(const char* caption, const char* objectName, const char* tip)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(objectName);
    b->setToolTip(tip);
    return b;
}

// The box's layout makes the box the parent of both widgets, so a control or lamp passed in is
// moved out of any earlier parent.
QGroupBox* frame(const char* title, const char* tip, QWidget* control, QWidget* lamp)
{
    auto* box = new QGroupBox(title);
    box->setToolTip(tip);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(control);
    layout->addWidget(lamp);
    return box;
}

}  // namespace

// The hooks are pure virtual, so the constructor only connects them inside lambdas; they must not
// be called until the derived window is built. The File menu is left empty here for buildFileMenu.
RunnerWindow::RunnerWindow(RunnerWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window),
      services_(std::move(services)),
      gate_(services_.clock),
      runButton_(button("&Run Test", "cmdRunTest", "Runs the test")),
      pauseButton_(button("&Pause", "cmdPause", "Pauses the test")),
      abortButton_(button("&Abort", "cmdAbort", "Aborts the test")),
      loopButton_(button("&Loop Tests", "cmdLoop", "Loops the test")),
      stopOnFailureButton_(button("&Stop On Failure", "cmdStopOnFailure", "Stops the test when a failure occurs")),
      txtResult_(shell::ReportBox("txtResult")),
      lblMeas_(new QLabel("0")),
      lblFail_(new QLabel("0")),
      lblLoop_(new QLabel),
      shpLoop_(new shell::IndicatorLamp),
      shpStopOnFail_(new shell::IndicatorLamp),
      statusLabel_(new shell::ucStatusLabel),
      printer_(new ucPrinter(services_.prompter, services_.clock, services_.outputs.printerChooser)),
      fileSaver_(new ucFileSaver(services_.prompter, services_.clock, services_.outputs.dataFolder)),
      menuBar_(new QMenuBar(this))
{
    // Run Test joins the list that derived windows extend through betweenRuns(), so one loop
    // switches it together with their own buttons.
    betweenRuns_.push_back(runButton_);
    pauseButton_->setEnabled(false);
    abortButton_->setEnabled(false);
    lblMeas_->setObjectName("lblMeas");
    lblFail_->setObjectName("lblFail");
    lblLoop_->setObjectName("lblLoop");
    lblLoop_->setVisible(false);
    connect(runButton_, &QPushButton::clicked, this, [this] { gate_.run([this] { runTest(); }); });
    // Pause, Abort, Loop Tests and Stop On Failure bypass the gate: the run started by Run Test
    // occupies it, and a press sent through it would do nothing just when it is needed.
    connect(pauseButton_, &QPushButton::clicked, this, [this] { togglePause(); });
    connect(abortButton_, &QPushButton::clicked, this, [this] {
        // The hook goes first, so the window has dealt with the abort before the awaited call is
        // cut short and the run carries on from it.
        abortPressed();
        // An instrument call the run waits for ends now, not at its time-out.
        services_.clock.leaveCall();
    });
    connect(loopButton_, &QPushButton::clicked, this, [this] { toggleLoop(); });
    connect(stopOnFailureButton_, &QPushButton::clicked, this, [this] { toggleStopOnFailure(); });
    fileMenu_ = menuBar_->addMenu("&File");
}

RunnerWindow::~RunnerWindow() = default;

// Like the three accessors after it, this needs buildFileMenu to have run; until then outputItems_
// is null.
QAction* RunnerWindow::mnuSaveAll() const
{
    return outputItems_->saveAll();
}

QAction* RunnerWindow::mnuPrintAll() const
{
    return outputItems_->printAll();
}

QAction* RunnerWindow::mnuSaveCur() const
{
    return outputItems_->saveCurrent();
}

QAction* RunnerWindow::mnuPrintCur() const
{
    return outputItems_->printCurrent();
}

void RunnerWindow::buildFileMenu(FileMenu menu)
{
    // The callbacks tell whether there is a report to save or print, which is when the text box is
    // not empty, and do either through the gate.
    outputItems_ = new shell::ResultOutputItems(
        fileMenu_, services_.saveAll, services_.printAll,
        {[this] { return !txtResult_->toPlainText().isEmpty(); },
         [this, save = menu.report.save] { gate_.run(save); },
         [this, print = menu.report.print] { gate_.run(print); }});
    fileMenu_->addSeparator();
    // The capture binds to the string that menu.comments refers to, not to the local menu, which
    // is gone when this method returns. That string must therefore live as long as the menu item
    // can be used.
    fileMenu_->addAction("&Add Comment", this, [this, &comments = menu.comments] {
        gate_.run([this, &comments] {
            if (services_.outputs.askComment)
                comments = services_.outputs.askComment(comments);
        });
    });
    if (CertificatePrinting* certificates = services_.outputs.certificates) {
        // The menu description is copied into the action, and testSetSerial is called at the
        // click, so the certificate is for the serial current then and not for the one at
        // start-up.
        fileMenu_->addAction("Print Ce&rtificate...", this, [this, certificates, menu] {
            gate_.run([this, certificates, &menu] {
                certificates->printLatest(services_.outputs.dataFolder, menu.testSetSerial(), menu.kind);
            });
        });
    }
    fileMenu_->addSeparator();
    // Opening is checked ahead of the gate: a held exit only shows the closing message, and
    // exitWindow is not called for it.
    mnuExit_ = fileMenu_->addAction("E&xit", this, [this] {
        if (holdCloseWhileOpening())
            showClosing();
        else
            gate_.run([this] { exitWindow(); });
    });
}

// Called once, after buildFileMenu. The lamp, below and besideStatus widgets may be null and are
// then left out; the window's own buttons go between Run Test and Pause in the order given.
void RunnerWindow::arrange(QWidget* reportArea, const Arrangement& own)
{
    auto* counts = new QGridLayout;
    counts->addWidget(new QLabel("Measurements:"), 0, 0);
    counts->addWidget(lblMeas_, 0, 1);
    counts->addWidget(new QLabel("Failures:"), 1, 0);
    counts->addWidget(lblFail_, 1, 1);
    counts->addWidget(lblLoop_, 2, 0, 1, 2);
    auto* side = new QVBoxLayout;
    side->addWidget(runButton_);
    for (QWidget* ownButton : own.buttons)
        side->addWidget(ownButton);
    side->addWidget(pauseButton_);
    side->addWidget(abortButton_);
    if (own.lamp != nullptr)
        side->addWidget(own.lamp);
    side->addWidget(shell::LampWith(shpLoop_, "shpLoop", loopButton_));
    side->addWidget(shell::LampWith(shpStopOnFail_, "shpStopOnFail", stopOnFailureButton_));
    side->addLayout(counts);
    side->addWidget(frame("Saving", "Indicates if save all is enabled and when a file is being saved", fileSaver_,
                          shell::LampWith(outputItems_->saveAllLamp(), "shpSaveAll", new QLabel("Save All"))));
    side->addWidget(frame("Printing", "Indicates if print all is enabled and when a file is sent to the printer",
                          printer_, shell::LampWith(outputItems_->printAllLamp(), "shpPrintAll", new QLabel("Print All"))));
    if (own.below != nullptr)
        side->addWidget(own.below);
    side->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(reportArea, 1);
    body->addLayout(side);
    auto* bottom = new QHBoxLayout;
    // The status line takes the width there is: a run's end, which names its files, wraps in it.
    statusLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bottom->addWidget(statusLabel_, 1);
    if (own.besideStatus != nullptr)
        bottom->addWidget(own.besideStatus);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar_);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);
    // In a fixed-pitch font ninety x's are as wide as any ninety plain characters, so the box
    // keeps room for about that many columns, less its frame and margins.
    txtResult_->setMinimumWidth(QFontMetrics(platform::FixedPitchFont()).horizontalAdvance(QString(90, 'x')));
    resize(1100, 720);
}

void RunnerWindow::showCounts(int measurements, int failures)
{
    lblMeas_->setText(QString::number(measurements));
    lblFail_->setText(QString::number(failures));
}

void RunnerWindow::showStatus(long state)
{
    statusLabel_->setStatus(state);
}

void RunnerWindow::showStatusCaption(const std::string& caption)
{
    statusLabel_->setCaption(QString::fromStdString(caption));
}

void RunnerWindow::showLoopPass(int pass)
{
    lblLoop_->setText(QString("Loop: %1").arg(pass));
    lblLoop_->setVisible(true);
}

void RunnerWindow::showRunEnd(const std::optional<platform::RunEnd>& end)
{
    statusLabel_->setRunEnd(end ? QString::fromStdString(platform::RunEndText(*end)) : QString());
}

// held_ has to be set before refreshAbort, which reads it.
void RunnerWindow::showHeld(bool held)
{
    held_ = held;
    pauseButton_->setText(held ? "&Resume" : "&Pause");
    pauseButton_->setToolTip(held ? "To continue with testing" : "Pauses the test");
    refreshAbort();
}

// With held_ false and the default abortableUnpaused, Abort is off; either one being true turns it
// on. A derived window whose abortableUnpaused answer changes during a run has to call this, as
// nothing here watches it.
void RunnerWindow::refreshAbort()
{
    abortButton_->setEnabled(held_ || abortableUnpaused());
}

// Disabling the menu bar's top-level actions shuts whole menus, E&xit with them, which leaves the
// close box as the way to close during a run. Loop Tests and Stop On Failure are not touched and
// can still be switched.
void RunnerWindow::showRunning()
{
    pauseButton_->setEnabled(true);
    for (QAction* menu : menuBar_->actions())
        menu->setEnabled(false);
    for (QPushButton* b : betweenRuns_)
        b->setEnabled(false);
}

void RunnerWindow::showStopped()
{
    // Must come before the two lines that disable the buttons: it goes through refreshAbort, which
    // would turn Abort on again if abortableUnpaused still said yes.
    showHeld(false);
    pauseButton_->setEnabled(false);
    abortButton_->setEnabled(false);
    for (QAction* menu : menuBar_->actions())
        menu->setEnabled(true);
    for (QPushButton* b : betweenRuns_)
        b->setEnabled(true);
    shell::SetIndicator(*shpLoop_, false);
    shell::SetIndicator(*shpStopOnFail_, false);
    outputItems_->refresh();
    txtResult_->setFocus();
}

// Covers Loop Tests and Stop On Failure too, unlike showRunning, because they set up a run that
// cannot start yet.
void RunnerWindow::offerRunControls(bool offered)
{
    for (QPushButton* b : betweenRuns_)
        b->setEnabled(offered);
    loopButton_->setEnabled(offered);
    stopOnFailureButton_->setEnabled(offered);
}

void RunnerWindow::showClosing()
{
    showStatusCaption("Closing: the window goes once the step under way has stopped.");
    showStatus(shell::kStatusCaptionBlack);
}

void RunnerWindow::toggleStopOnFailure()
{
    // Writes through the reference to the run's own flag, so a run under way can see the change.
    // The lamp is set from the new value: a press with the flag false makes it true and lights the
    // lamp.
    services_.stopOnFailure = !services_.stopOnFailure;
    shell::SetIndicator(*shpStopOnFail_, services_.stopOnFailure);
}

// Three cases in order: an ended window closes at once, one still opening holds the request, and
// otherwise the gate decides. The event is ignored before the last two, so the window stays up
// unless closeNow or a repeated close() ends it.
void RunnerWindow::closeEvent(QCloseEvent* event)
{
    if (hasEnded()) {
        event->accept();
        return;
    }
    event->ignore();
    if (holdCloseWhileOpening()) {
        showClosing();
        return;
    }
    // A run going on is aborted at its next point, the instrument call it waits for cut off; the
    // window closes once it has, and says so meanwhile.
    if (gate_.running()) {
        // Same order as the Abort button: the run is told to abort first, and only then is its
        // instrument call cut off.
        abortBeforeClosing();
        services_.clock.leaveCall();
        showClosing();
    }
    // With a handler running, the gate keeps the callback, and the repeated close() enters this
    // method afresh, where hasEnded may by then be true. closeNow is called only when the gate
    // lets the close through at once.
    if (gate_.mayClose([this] { close(); }))
        closeNow();
}

}  // namespace results
