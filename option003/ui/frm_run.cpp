/*
 * Shows the Option 003 run window and passes its clicks on to an Opt003Runner, which does the
 * testing and calls back to show results and states. Both sides share controls_, where the window
 * writes the selected tests and the loop switch. Load must run first: it opens the runner, fills
 * the test list and enables the buttons. Closing ends in exitWindow, either directly or, if asked
 * for while Load is still opening, once the opening returns.
 */
#include "option003/ui/frm_run.h"

#include "platform/scoped_flag.h"
#include "results/ui/uc_file_saver.h"
#include "results/ui/uc_printer.h"
#include "shell/runner_helpers.h"
#include "shell/status_states.h"
#include "shell/ui/frm_help.h"
#include "shell/ui/indicator_lamp.h"
#include "shell/ui/result_output_items.h"
#include "shell/ui/runner_widgets.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

namespace option003 {
namespace {

// A line of the result box is 255 twips high; the box shows as many whole lines as fit.
constexpr int kTwipsPerLine = 255;
// At 96 pixels to the inch, 1440 twips make 15 per pixel.
constexpr double kTwipsPerPixel = 15.0;

}  // namespace

// The base class is built before the members and reads `services`, so only afterwards may
// windowServices_ take it over by move. From then on the constructor has to use windowServices_,
// as `services` has been emptied.
frmRun::frmRun(RunWindowServices services, QWidget* parent)
    : RunnerWindow({services.runner.context.prompter, services.runner.context.clock, services.outputs,
                    controls_.saveAll, controls_.printAll, controls_.stopOnFailure},
                   parent),
      windowServices_(std::move(services)),
      cmdSelectTests_(new QPushButton("Select &Tests")),
      lstTests_(new QListWidget),
      lblFactory_(new QLabel),
      shpAllTests_(new shell::IndicatorLamp)
{
    // Created in the body because it is given the window itself, the moved services and controls_,
    // which all have to exist by then.
    runner_ = std::make_unique<Opt003Runner>(windowServices_.runner, *this, controls_);
    buildFileMenu({{[this] {
                        if (const std::optional<std::filesystem::path> file = saveReport(runner_->reportText()))
                            runner_->ReportSaved(*file);
                    },
                    [this] { printReport(); }},
                   windowServices_.runner.flags.TestComments,
                   [this] { return windowServices_.runner.context.record.InstrSerial[instrument::kTestSet]; },
                   results::RunKind::Option003});
    menuBar_->addMenu("&Help")->addAction("Option003 Help", this, [this] {
        shell::ShowHelpWindow(shell::HelpWindow::Option003, windowServices_.runner.context.programFolder);
    });

    cmdSelectTests_->setObjectName("cmdSelectTests");
    cmdSelectTests_->setToolTip("Drops down a list of tests that can be selected");
    betweenRuns(cmdSelectTests_);
    connect(cmdSelectTests_, &QPushButton::clicked, this, [this] {
        lstTests_->setVisible(!lstTests_->isVisible());
        // The list shares a grid cell with the report, so it has to be brought to the front to be
        // seen and clicked.
        lstTests_->raise();
    });
    lstTests_->setObjectName("lstTests");
    lstTests_->setSelectionMode(QAbstractItemView::MultiSelection);
    connect(lstTests_, &QListWidget::itemSelectionChanged, this, [this] { testsClicked(); });
    lblFactory_->setObjectName("lblFactory");
    lblFactory_->setAlignment(Qt::AlignCenter);
    lblFactory_->setStyleSheet("color: red");
    // The label has no text while the factory features are off; the minimum size still leaves an
    // area that takes the click.
    lblFactory_->setMinimumSize(60, 40);
    lblFactory_->installEventFilter(this);

    // The list of tests drops down over the report.
    auto* reportArea = new QWidget;
    auto* results = new QGridLayout(reportArea);
    results->setContentsMargins(0, 0, 0, 0);
    results->addWidget(txtResult_, 0, 0);
    results->addWidget(lstTests_, 0, 0, Qt::AlignTop);
    arrange(reportArea, {.buttons = {cmdSelectTests_},
                         .lamp = shell::LampWith(shpAllTests_, "shpAllTests", new QLabel("All Tests Selected")),
                         .below = lblFactory_});
}

frmRun::~frmRun() = default;

QPushButton* frmRun::cmd1(int index) const
{
    // The position in this array is the button's index, 0 for run to 5 for stop on failure, so the
    // order must stay. `at` throws for any other index, a negative one too, since the cast makes
    // it huge.
    const std::array<QPushButton*, 6> buttons{runButton_,   cmdSelectTests_, pauseButton_,
                                              abortButton_, loopButton_,     stopOnFailureButton_};
    return buttons.at(static_cast<std::size_t>(index));
}

// Buttons stay disabled until OpenWindow has returned. A close request that arrives in the
// meantime is only noted by holdCloseWhileOpening and carried out here, so the window is not torn
// down beneath the running OpenWindow call.
void frmRun::Load()
{
    offerRunControls(false);
    setStatus(shell::kStatusRunning);
    // Named from the start: the opening may wait minutes for the test set.
    setWindowTitle("Select and Run Tests - Option003 Verification");
    show();
    const platform::ScopedFlag loading(loading_);
    // Lets the window just shown paint itself before the opening, which can take minutes.
    windowServices_.runner.context.clock.pumpEvents();
    runner_->OpenWindow();
    if (closeAfterLoading_) {
        exitWindow();
        return;
    }
    mnuSaveCur()->setEnabled(false);
    mnuPrintCur()->setEnabled(false);
    offerRunControls(true);
    fillTests();
    if (!runner_->testSetRestarting())
        setStatus(shell::kStatusPressRunTest);
    // The factory features start off, whatever an earlier window left.
    windowServices_.factoryFeatures = true;
    // Turns the true just set into false and clears the label in the same step, so flag and text
    // start out in agreement.
    toggleFactoryFeatures();
}

void frmRun::fillTests()
{
    lstTests_->clear();
    for (const char* name : TestNames)
        lstTests_->addItem(name);
    // Selecting all fires testsClicked with the list now complete, and that call fills
    // controls_.selected and sets the lamp. It must therefore come after the last addItem.
    lstTests_->selectAll();
    lstTests_->setVisible(true);
    lstTests_->raise();
}

void frmRun::testsClicked()
{
    // Clicks while the list is being filled are not the user's.
    if (lstTests_->count() != static_cast<int>(TestNames.size()))
        return;
    TestSelection selection{};
    for (std::size_t i = 0; i < selection.size(); ++i)
        selection[i] = lstTests_->item(static_cast<int>(i))->isSelected();
    // The rule's outcome, not the raw clicks, is what the runner gets. If the rule switches the
    // path loss test on though the user left it off, the list is corrected to show it.
    controls_.selected = ApplySelectionRule(selection);
    if (controls_.selected[kPathLossTest] && !selection[kPathLossTest]) {
        // Without the blocker, setSelected would fire itemSelectionChanged and enter this function
        // again.
        const QSignalBlocker quiet(lstTests_);
        lstTests_->item(static_cast<int>(kPathLossTest))->setSelected(true);
    }
    bool all = true;
    for (bool selected : controls_.selected)
        all = all && selected;
    // Judged on the selection after the rule: if only the path loss test was deselected and the
    // rule puts it back, the lamp shows all tests selected.
    shell::SetIndicator(*shpAllTests_, all);
}

void frmRun::runTest()
{
    lstTests_->setVisible(false);
    runner_->RunTest();
}

void frmRun::togglePause()
{
    runner_->PauseClicked();
}

void frmRun::abortPressed()
{
    runner_->AbortClicked();
}

void frmRun::abortBeforeClosing()
{
    // At the next point, or at once in a wait for the test set's restart.
    runner_->AbortAtNextPoint();
}

void frmRun::toggleLoop()
{
    const bool loop = !controls_.loop;
    controls_.loop = loop;
    shell::SetIndicator(*shpLoop_, loop);
    if (loop)
        showLoopPass(1);
    else
        runner_->LoopSwitchedOff();
}

void frmRun::toggleFactoryFeatures()
{
    // A reference, so the flip changes the services' own flag, the one saveReport passes on, and
    // not a copy.
    bool& on = windowServices_.factoryFeatures;
    on = !on;
    lblFactory_->setText(on ? "Factory\nFeatures\nEnabled" : "");
}

bool frmRun::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblFactory_ && event->type() == QEvent::MouseButtonPress)
        toggleFactoryFeatures();
    // The click is not swallowed: the event goes on to the base class after the toggle.
    return QWidget::eventFilter(watched, event);
}

void frmRun::exitWindow()
{
    Opt003Context& context = windowServices_.runner.context;
    // A restarting test set comes back with its latches as they start: nothing to send it.
    if (!runner_->testSetRestarting()) {
        // Undoes the two latches that the path loss test switches on and leaves on when it ends.
        context.ts("pl13:latc:rfint:loopback 0");
        context.ts("pl13:latc:rfint:path:source1 0");
    }
    runner_->LeaveWindow();
    // Set before the signal goes out, so whoever handles finished() already finds the window
    // marked as ended and hidden.
    ended_ = true;
    hide();
    emit finished();
}

// Returns true when the close must wait. The abort shortens the opening, and Load then sees
// closeAfterLoading_ and leaves the window itself.
bool frmRun::holdCloseWhileOpening()
{
    if (!loading_)
        return false;
    closeAfterLoading_ = true;
    runner_->AbortAtNextPoint();
    return true;
}

void frmRun::closeNow()
{
    gate_.run([this] { exitWindow(); });
}

void frmRun::showResult(const std::string& text)
{
    shell::ShowEnd(txtResult_, QString::fromStdString(text).replace("\r\n", "\n"));
}

int frmRun::linesThatFit() const
{
    // Both steps round down, so a partly visible line does not count: 345 pixels are 5175 twips,
    // and 5175 / 255 gives 20 lines.
    return static_cast<int>(txtResult_->height() * kTwipsPerPixel) / kTwipsPerLine;
}

void frmRun::hideLoop()
{
    lblLoop_->setVisible(false);
}

void frmRun::showWaitingForTestSet(bool waiting)
{
    waitingForTestSet_ = waiting;
    refreshAbort();
}

void frmRun::stopped()
{
    // Cleared here as well, so a run that ends during the wait for the test set leaves no wait
    // behind.
    waitingForTestSet_ = false;
    showStopped();
}

void frmRun::printReport()
{
    printer_->PrintIt(runner_->resultLines().lines());
}

std::optional<std::filesystem::path> frmRun::saveReport(const std::string& text)
{
    // Returns no path when SaveFile gives none, and the menu action then skips ReportSaved.
    const Opt003Context& context = windowServices_.runner.context;
    return fileSaver_->SaveFile(text, context.record.InstrSerial[instrument::kTestSet],
                                windowServices_.factoryFeatures);
}

}  // namespace option003
