/*
 * Builds the run window and connects it to Opt003Runner in both directions. Clicks either change
 * controls_, which the runner shares, or call the runner; the runner answers through the view
 * methods, which set texts, lamps and the buttons that may be pressed. Load comes after
 * construction and makes the window ready for use. Each way out ends in exitWindow, which sets
 * ended_ and emits finished(), and until then closeEvent refuses to close.
 */
#include "option003/ui/frm_run.h"

#include "platform/scoped_flag.h"
#include "platform/ui/fixed_pitch_font.h"
#include "results/file_saver.h"
#include "results/ui/uc_file_saver.h"
#include "shell/runner_helpers.h"
#include "shell/ui/frm_help.h"
#include "shell/ui/indicator_lamp.h"
#include "shell/ui/result_output_items.h"
#include "shell/ui/runner_widgets.h"
#include "shell/ui/uc_status_label.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace option003 {
namespace {

// A line of the result box is 255 twips high; the box shows as many whole lines as fit.
constexpr int kTwipsPerLine = 255;
// At 96 dots per inch: 1440 twips to the inch, 1440 / 96 = 15.
constexpr double kTwipsPerPixel = 15.0;

// The layout makes the box the parent of both widgets, so they are deleted with it.
QGroupBox* frame(const char* title, const char* tip, QWidget* saver, QWidget* lamp)
{
    auto* box = new QGroupBox(title);
    box->setToolTip(tip);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(saver);
    layout->addWidget(lamp);
    return box;
}

}  // namespace

// The initializers read services_ and not the parameter, which has been moved from by then. That
// works because services_ is declared first and members are built in the order of declaration. The
// widgets start without a parent and get one from the layouts below.
frmRun::frmRun(RunWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window),
      services_(std::move(services)),
      gate_(services_.runner.context.clock),
      lstTests_(new QListWidget),
      txtResult_(shell::ReportBox("txtResult")),
      lblMeas_(new QLabel("0")),
      lblFail_(new QLabel("0")),
      lblLoop_(new QLabel),
      lblFactory_(new QLabel),
      shpAllTests_(new shell::IndicatorLamp),
      shpLoop_(new shell::IndicatorLamp),
      shpStopOnFail_(new shell::IndicatorLamp),
      ucStatusLabel1_(new shell::ucStatusLabel),
      ucPrinter1_(new results::ucPrinter(services_.runner.context.prompter, services_.runner.context.clock,
                                         services_.printerChooser)),
      ucFileSaver1_(new results::ucFileSaver(services_.runner.context.prompter, services_.runner.context.clock,
                                             services_.dataFolder))
{
    runner_ = std::make_unique<Opt003Runner>(services_.runner, *this, controls_);
    // Must come before the layout: it creates outputItems_, whose lamps go into the side column,
    // and menuBar_.
    buildMenus();
    // The position here is the index into cmd1_ used throughout: 0 runs, 1 opens the list, 2
    // pauses, 3 aborts, 4 loops, 5 stops on failure.
    const struct {
        const char* caption;
        const char* tip;
    } buttons[] = {{"&Run Test", "Runs the test"},
                   {"Select &Tests", "Drops down a list of tests that can be selected"},
                   {"&Pause", "Pauses the test"},
                   {"&Abort", "Aborts the test"},
                   {"&Loop Tests", "Loops the test"},
                   {"&Stop On Failure", "Stops the test when a failure occurs"}};
    for (std::size_t i = 0; i < cmd1_.size(); ++i) {
        cmd1_[i] = new QPushButton(buttons[i].caption);
        cmd1_[i]->setObjectName(QString("cmd1_%1").arg(i));
        cmd1_[i]->setToolTip(buttons[i].tip);
    }
    // Pause stays off until running(), and Abort until the run is paused or waits for the test
    // set.
    cmd1_[2]->setEnabled(false);
    cmd1_[3]->setEnabled(false);
    connect(cmd1_[0], &QPushButton::clicked, this, [this] { gate_.run([this] { runTest(); }); });
    connect(cmd1_[1], &QPushButton::clicked, this, [this] {
        lstTests_->setVisible(!lstTests_->isVisible());
        lstTests_->raise();
    });
    connect(cmd1_[2], &QPushButton::clicked, this, [this] { togglePause(); });
    connect(cmd1_[3], &QPushButton::clicked, this, [this] { abort(); });
    connect(cmd1_[4], &QPushButton::clicked, this, [this] { toggleLoop(); });
    connect(cmd1_[5], &QPushButton::clicked, this, [this] { toggleStopOnFailure(); });

    lstTests_->setObjectName("lstTests");
    lstTests_->setSelectionMode(QAbstractItemView::MultiSelection);
    connect(lstTests_, &QListWidget::itemSelectionChanged, this, [this] { testsClicked(); });
    lblMeas_->setObjectName("lblMeas");
    lblFail_->setObjectName("lblFail");
    lblLoop_->setObjectName("lblLoop");
    lblLoop_->setVisible(false);
    lblFactory_->setObjectName("lblFactory");
    lblFactory_->setAlignment(Qt::AlignCenter);
    lblFactory_->setStyleSheet("color: red");
    // The label has no text while the factory features are off; the minimum size keeps an area
    // that can still be clicked.
    lblFactory_->setMinimumSize(60, 40);
    lblFactory_->installEventFilter(this);

    auto* results = new QGridLayout;
    results->addWidget(txtResult_, 0, 0);
    // Same cell as the result box: the list lies over it, which is why showing the list goes with
    // raise().
    results->addWidget(lstTests_, 0, 0, Qt::AlignTop);

    auto* counts = new QGridLayout;
    counts->addWidget(new QLabel("Measurements:"), 0, 0);
    counts->addWidget(lblMeas_, 0, 1);
    counts->addWidget(new QLabel("Failures:"), 1, 0);
    counts->addWidget(lblFail_, 1, 1);
    counts->addWidget(lblLoop_, 2, 0, 1, 2);
    auto* side = new QVBoxLayout;
    for (int i : {0, 1, 2, 3})
        side->addWidget(cmd1_[static_cast<std::size_t>(i)]);
    side->addWidget(shell::LampWith(shpAllTests_, "shpAllTests", new QLabel("All Tests Selected")));
    side->addWidget(shell::LampWith(shpLoop_, "shpLoop", cmd1_[4]));
    side->addWidget(shell::LampWith(shpStopOnFail_, "shpStopOnFail", cmd1_[5]));
    side->addLayout(counts);
    side->addWidget(frame("Saving", "Indicates if save all is enabled and when a file is being saved", ucFileSaver1_,
                          shell::LampWith(outputItems_->saveAllLamp(), "shpSaveAll", new QLabel("Save All"))));
    side->addWidget(frame("Printing", "Indicates if print all is enabled and when a file is sent to the printer",
                          ucPrinter1_, shell::LampWith(outputItems_->printAllLamp(), "shpPrintAll", new QLabel("Print All"))));
    side->addWidget(lblFactory_);
    side->addStretch();
    auto* body = new QHBoxLayout;
    body->addLayout(results, 1);
    body->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar_);
    layout->addLayout(body, 1);
    layout->addWidget(ucStatusLabel1_);
    txtResult_->setMinimumWidth(QFontMetrics(platform::FixedPitchFont()).horizontalAdvance(QString(90, 'x')));
    resize(1100, 720);
}

frmRun::~frmRun() = default;

QAction* frmRun::mnuSaveAll() const
{
    return outputItems_->saveAll();
}

QAction* frmRun::mnuPrintAll() const
{
    return outputItems_->printAll();
}

QAction* frmRun::mnuSaveCur() const
{
    return outputItems_->saveCurrent();
}

QAction* frmRun::mnuPrintCur() const
{
    return outputItems_->printCurrent();
}

void frmRun::buildMenus()
{
    menuBar_ = new QMenuBar(this);
    mnuFile_ = menuBar_->addMenu("&File");
    // The callbacks tell, in this order, whether there is a report in the box, save it, and print
    // it.
    outputItems_ = new shell::ResultOutputItems(
        mnuFile_, controls_.saveAll, controls_.printAll,
        {[this] { return !txtResult_->toPlainText().isEmpty(); },
         [this] { gate_.run([this] { saveReport(runner_->reportText()); }); },
         [this] { gate_.run([this] { printReport(); }); }});
    mnuFile_->addSeparator();
    mnuFile_->addAction("&Add Comment", this, [this] {
        gate_.run([this] {
            // A reference into the shared flags: the answer replaces the old comments, so Cancel,
            // which returns an empty text, clears them.
            std::string& comments = services_.runner.flags.TestComments;
            if (services_.askComment)
                comments = services_.askComment(comments);
        });
    });
    if (services_.certificates != nullptr) {
        mnuFile_->addAction("Print Ce&rtificate...", this, [this] {
            gate_.run([this] {
                services_.certificates->printLatest(services_.dataFolder,
                                                    services_.runner.context.record.InstrSerial[instrument::kTestSet],
                                                    results::RunKind::Option003);
            });
        });
    }
    mnuFile_->addSeparator();
    mnuExit_ = mnuFile_->addAction("E&xit", this, [this] { gate_.run([this] { exitWindow(); }); });
    mnuHelp_ = menuBar_->addMenu("&Help");
    mnuHelp_->addAction("Option003 Help", this, [this] {
        shell::ShowHelpWindow(shell::HelpWindow::Option003, services_.runner.context.programFolder);
    });
}

// Shows the window first, then lets the runner check the test set, and only afterwards offers the
// tests. While loading_ is set, closeEvent just notes the wish to close, and it is carried out
// here once OpenWindow returns.
void frmRun::Load()
{
    setStatus(shell::kStatusRunning);
    show();
    const platform::ScopedFlag loading(loading_);
    // Lets the window handle its waiting events, such as the first paint, before the checks begin.
    services_.runner.context.clock.pumpEvents();
    runner_->OpenWindow();
    if (closeAfterLoading_) {
        exitWindow();
        return;
    }
    outputItems_->saveCurrent()->setEnabled(false);
    outputItems_->printCurrent()->setEnabled(false);
    cmd1_[0]->setEnabled(true);
    cmd1_[1]->setEnabled(true);
    fillTests();
    setWindowTitle("Select and Run Tests - Option003 Verification");
    if (!runner_->testSetRestarting())
        setStatus(shell::kStatusPressRunTest);
    // The factory features start off, whatever an earlier window left.
    services_.factoryFeatures = true;
    // Toggling from true leaves the flag false and clears the label by the same code that a click
    // uses.
    toggleFactoryFeatures();
}

void frmRun::fillTests()
{
    lstTests_->clear();
    for (const char* name : TestNames)
        lstTests_->addItem(name);
    // Fires testsClicked with the full list, which is what sets controls_.selected to the starting
    // choice.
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
    // The rule can switch the path loss test on although the user left it out. The runner gets the
    // corrected choice, and the list is then brought into line with it.
    controls_.selected = ApplySelectionRule(selection);
    if (controls_.selected[kPathLossTest] && !selection[kPathLossTest]) {
        // Without the blocker this selection would call testsClicked again from within itself.
        const QSignalBlocker quiet(lstTests_);
        lstTests_->item(static_cast<int>(kPathLossTest))->setSelected(true);
    }
    bool all = true;
    for (bool selected : controls_.selected)
        all = all && selected;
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

void frmRun::abort()
{
    runner_->AbortClicked();
}

void frmRun::toggleLoop()
{
    // controls_.loop is set before the runner is told, so LoopSwitchedOff already finds the new
    // value.
    const bool loop = !controls_.loop;
    controls_.loop = loop;
    shell::SetIndicator(*shpLoop_, loop);
    if (loop)
        showLoopPass(1);
    else
        runner_->LoopSwitchedOff();
}

void frmRun::toggleStopOnFailure()
{
    controls_.stopOnFailure = !controls_.stopOnFailure;
    shell::SetIndicator(*shpStopOnFail_, controls_.stopOnFailure);
}

// The flag belongs to the caller and is also the one clsResultHandler reads at each call, so a
// click during a run affects the measurements judged after it.
void frmRun::toggleFactoryFeatures()
{
    bool& on = services_.factoryFeatures;
    on = !on;
    lblFactory_->setText(on ? "Factory\nFeatures\nEnabled" : "");
}

// A QLabel has no clicked signal, so the press is caught here. The event is not consumed and still
// reaches the label.
bool frmRun::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblFactory_ && event->type() == QEvent::MouseButtonPress)
        toggleFactoryFeatures();
    return QWidget::eventFilter(watched, event);
}

// Sets the loopback and source1 latches to 0 before leaving. ended_ must be true before finished()
// goes out, since closeEvent and the code that opened the window go by it.
void frmRun::exitWindow()
{
    Opt003Context& context = services_.runner.context;
    // A restarting test set comes back with its latches as they start: nothing to send it.
    if (!runner_->testSetRestarting()) {
        context.ts("pl13:latc:rfint:loopback 0");
        context.ts("pl13:latc:rfint:path:source1 0");
    }
    ended_ = true;
    hide();
    emit finished();
}

void frmRun::closeEvent(QCloseEvent* event)
{
    if (ended_) {
        event->accept();
        return;
    }
    // The close is refused for now even when nothing runs: exitWindow hides the window itself
    // after dealing with the test set.
    event->ignore();
    if (loading_) {
        closeAfterLoading_ = true;
        runner_->AbortAtNextPoint();
        return;
    }
    // A run going on is aborted at its next point (at once in a wait for the test set's restart);
    // the window closes once it has.
    if (gate_.running())
        runner_->AbortAtNextPoint();
    // With a handler still running, the close() handed over here is made once that has ended; it
    // comes back through closeEvent, finds the gate free and reaches exitWindow.
    if (gate_.mayClose([this] { close(); }))
        gate_.run([this] { exitWindow(); });
}

void frmRun::showResult(const std::string& text)
{
    shell::ShowEnd(txtResult_, QString::fromStdString(text).replace("\r\n", "\n"));
}

int frmRun::linesThatFit() const
{
    // The integer division drops a line that is only partly visible: 500 pixels are 7500 twips,
    // and 7500 / 255 gives 29 lines.
    return static_cast<int>(txtResult_->height() * kTwipsPerPixel) / kTwipsPerLine;
}

void frmRun::setCounts(int measurements, int failures)
{
    lblMeas_->setText(QString::number(measurements));
    lblFail_->setText(QString::number(failures));
}

void frmRun::setStatus(long state)
{
    ucStatusLabel1_->setStatus(state);
}

void frmRun::setStatusCaption(const std::string& caption)
{
    ucStatusLabel1_->setCaption(QString::fromStdString(caption));
}

void frmRun::showLoopPass(int pass)
{
    lblLoop_->setText(QString("Loop: %1").arg(pass));
    lblLoop_->setVisible(true);
}

void frmRun::hideLoop()
{
    lblLoop_->setVisible(false);
}

// Abort is not enabled here: the user has to pause first, unless the run waits for the test set.
void frmRun::running()
{
    cmd1_[2]->setEnabled(true);
    mnuFile_->setEnabled(false);
    mnuHelp_->setEnabled(false);
    cmd1_[0]->setEnabled(false);
    cmd1_[1]->setEnabled(false);
}

void frmRun::showPaused(bool paused)
{
    paused_ = paused;
    cmd1_[2]->setText(paused ? "&Resume" : "&Pause");
    // Two separate reasons allow Abort, so the end of one must not disable it while the other
    // lasts.
    cmd1_[3]->setEnabled(paused_ || waitingForTestSet_);
}

void frmRun::showWaitingForTestSet(bool waiting)
{
    waitingForTestSet_ = waiting;
    cmd1_[3]->setEnabled(paused_ || waitingForTestSet_);
}

void frmRun::stopped()
{
    // Puts the caption back to Pause. It may also leave Abort enabled if a wait was still noted,
    // so Abort is switched off after it.
    showPaused(false);
    waitingForTestSet_ = false;
    cmd1_[2]->setEnabled(false);
    cmd1_[3]->setEnabled(false);
    mnuFile_->setEnabled(true);
    mnuHelp_->setEnabled(true);
    cmd1_[0]->setEnabled(true);
    cmd1_[1]->setEnabled(true);
    shell::SetIndicator(*shpLoop_, false);
    shell::SetIndicator(*shpStopOnFail_, false);
    outputItems_->refresh();
    txtResult_->setFocus();
}

void frmRun::printReport()
{
    ucPrinter1_->PrintIt(runner_->resultLines().lines());
}

// Called by the runner during a run as well as from the menu, so the gate is entered in the menu's
// handler and not here.
void frmRun::saveReport(const std::string& text)
{
    const Opt003Context& context = services_.runner.context;
    ucFileSaver1_->SaveFile(text, context.record.InstrSerial[instrument::kTestSet], services_.factoryFeatures);
}

}  // namespace option003
