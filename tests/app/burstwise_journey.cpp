/*
 * Plays the engineer against the real Burstwise windows, with a manual clock and a scripted
 * prompter in place of time and message boxes. run() builds the program and lets it run; pumps of
 * the clock, prompts and the driver's own steps all end in state(), which checks the screen, notes
 * the status and then calls the test's hook. The hook may press controls from inside that call, so
 * the steps here can be nested within a pump. ended_ is the shared switch: once it is set a window
 * is no longer required and a further prompt is a failure, so each way of leaving sets it at the
 * moment the program is told to end.
 */
#include "burstwise_journey.h"

#include "burstwise/ui/dlg_confirm_wizard.h"
#include "burstwise_bench.h"
#include "platform/text_file.h"
#include "results/file_saver.h"
#include "results/run_record.h"
#include "sim/sim_visa.h"
#include "test_bench.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace testing_support {
namespace {

// The wizard's steps as the engineer reads them (its line breaks as the label shows them).
struct WizardPage {
    const char* title;
    const char* text;
    const char* next;
};

// In step order and looked up with step - 1, so a step must be 1 to 3. The texts are compared
// whole, line breaks included.
const WizardPage kWizardPages[] = {
    {"Step 1 - Connections",
     "Connect a BNC - BNC lead from \"TRIG IN\" to \"TRIG OUT\" on the rear panel of the T530 being tested", "Next >"},
    {"Step 2 - Remove RF", "Remove any RF inputs from the T530", "Next >"},
    {"Step 3 - Check Firmware",
     "Ensure that the T530 is running one of the following applications\n\n - K3111 LA with K3117A Feature "
     "License\n - K3107 TA with K3116A Feature License\n - K3110 TA with K3116A Feature License\n\nPress Go! "
     "to start test test\n\nThe test may take up to ten minutes to run",
     "Go!"},
};

// Runs `open`; a modal dialog of the kind it opens is answered by `answer` from its own event
// loop once it shows, as the engineer would act in it. False when none showed.
template <typename Dialog>
bool answerModal(const std::function<void(Dialog&)>& answer, const std::function<void()>& open)
{
    // Set before `answer` runs, so that a timeout arriving while the dialog is still up cannot
    // answer it a second time. For the same reason a second dialog of this kind during one `open`
    // goes unanswered.
    bool answered = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget()); dialog != nullptr && !answered) {
            answered = true;
            answer(*dialog);
        }
    });
    // A zero interval fires on each pass of whatever event loop is running, including the dialog's
    // own while `open` is blocked in it. The timer is a local, so it stops when this function
    // returns.
    watcher.start(0);
    open();
    return answered;
}

burstwise::dlgConfirmWizard* shownWizard()
{
    // Null both when no modal window is up and when the modal one is something else, such as a
    // file dialog.
    return qobject_cast<burstwise::dlgConfirmWizard*>(QApplication::activeModalWidget());
}

std::string text(const QLabel* label)
{
    return label->text().toStdString();
}

}  // namespace

BurstwiseJourney::BurstwiseJourney() : programFolder_(root_.path() / "Burstwise")
{
    // The test changes settings and writes results in this copy, so the delivered data stays as it
    // is for the other tests.
    std::filesystem::copy(runtimeDataFolder(), programFolder_, std::filesystem::copy_options::recursive);
    // The text to replace includes its line break, so that "Seed = 1" does not match the start of
    // a longer number such as 12. With a bench seed of 7 the line becomes "Seed = 7".
    ReplaceInFile(programFolder_ / "SimBench.ini", "Seed = 1\n", "Seed = " + std::to_string(BenchSeed()) + "\n");
    clock_.onPump([this] {
        const std::vector<std::int64_t>& waits = clock_.waits();
        // A pump that comes with a new wait is that wait's.
        std::optional<std::int64_t> wait;
        // The clock's list of waits only tells a new wait by its length. With 4 seen and 5 listed,
        // this pump carries the fifth; the next pump, still at 5, carries none. If several were
        // added between two pumps, the last is reported.
        if (waits.size() > waitsSeen_)
            wait = waits.back();
        waitsSeen_ = waits.size();
        state(JourneyState::Kind::Pump, {}, wait);
    });
    prompter_.onPrompt([this](const platform::Prompt& prompt) {
        // Recorded before the answer is given: ended_ is still false here, so the question that
        // ends the run is not itself counted as one asked too late.
        state(JourneyState::Kind::Prompt, prompt.title + ": " + prompt.text);
        // endRunAnswer_ is set only while leaveMidRun is pressing, so the same question at another
        // moment gets no answer from here.
        if (endRunAnswer_ && prompt.text == burstwise::frmDoTest::kEndRunQuestion) {
            prompter_.answerThisOne(*endRunAnswer_);
            // From the answer on, nothing more may be asked.
            ended_ = *endRunAnswer_ == platform::Answer::Yes;
        }
    });
}

BurstwiseJourney::~BurstwiseJourney() = default;

int BurstwiseJourney::run(bool anotherCopyRuns)
{
    // Stored in the member before it runs, because the pump and prompt callbacks lead to state(),
    // which dereferences program_.
    program_ = std::make_unique<app::BurstwiseProgram>(platform::LocateFolders(programFolder_), prompter_, clock_,
                                                       anotherCopyRuns, app::IoThread::Caller);
    int code = 0;
    // The result is dropped on purpose: a run may rightly end before the wizard, as when another
    // copy is running or the test application is the wrong one.
    answerModal<burstwise::dlgConfirmWizard>(
        [this](burstwise::dlgConfirmWizard& wizard) {
            if (wizardSteps_) {
                wizardSteps_();
                return;
            }
            // Without steps the wizard would wait for ever in its modal loop, so it is cancelled
            // after the failure is noted.
            ADD_FAILURE() << "the journey says nothing of the wizard";
            wizard.btnCancel()->click();
        },
        [&] { code = program_->run([this] { return resultsShown(); }); });
    return code;
}

// Handed to the program to be called where the results stay open, in place of an event loop. It
// returns the exit code: after requestEnd(3) that is 3, and with no request 0.
int BurstwiseJourney::resultsShown()
{
    state(JourneyState::Kind::Idle, {});
    if (afterRunSteps_)
        afterRunSteps_();
    // The event loop ends when the window, the last one, has gone, or when the program asked to end.
    if (!ended_ && !clock_.endRequested()) {
        // The failure is noted first, then the window is closed so that the test does not leave it
        // on the screen for the next one.
        ADD_FAILURE() << "the journey left the program running";
        program_->window()->close();
    }
    return clock_.endRequested().value_or(0);
}

// The order matters: checks, then the status list, then the wording of `where`, and the hook last,
// so that the hook sees a state already recorded. A `where` passed in is kept; an empty one is
// filled from the window on top.
void BurstwiseJourney::state(JourneyState::Kind kind, std::string where, std::optional<std::int64_t> waitMs)
{
    QWidget* top = topWindow();
    if (ended_) {
        EXPECT_NE(kind, JourneyState::Kind::Prompt) << "asked after the engineer ended the program: " << where;
    } else {
        // Not required after the end, when the windows are expected to go.
        EXPECT_NE(top, nullptr) << "no window of the program on the screen at state " << states_ << " " << where;
    }
    // Null until the program has made its test window, for instance during the search behind the
    // splash.
    if (burstwise::frmDoTest* window = program_->window(); window != nullptr && window->isVisible()) {
        // Before the first band the band label is empty, which gives entries such as ": Not
        // Started".
        const std::string shown = text(window->lblBand()) + ": " + text(window->lblTestStatus());
        // Only a repeat of the latest entry is dropped. A status that comes back later, as the
        // same test does in each power configuration of a band, is listed again.
        if (statuses_.empty() || statuses_.back() != shown)
            statuses_.push_back(shown);
        // Until the run has ended its results cannot be saved or printed; E&xit always works.
        if (!ended_ && window->lblPassFail()->isHidden()) {
            EXPECT_FALSE(window->cmdSaveResults()->isEnabled()) << shown;
            EXPECT_FALSE(window->cmdPrintResults()->isEnabled()) << shown;
        }
        EXPECT_TRUE(window->cmdExit()->isEnabled()) << shown;
        // Once a band is on, "Band:" and "Current Test:" say so.
        if (!window->lblBand()->text().isEmpty()) {
            EXPECT_TRUE(window->lblBandName()->isEnabled()) << shown;
            EXPECT_TRUE(window->lblTestName()->isEnabled()) << shown;
        }
        // Only when nothing covers the test window; under a modal dialog the name is taken from
        // the dialog further down.
        if (where.empty() && top == window)
            where = "frmDoTest " + shown;
    }
    if (where.empty() && top == &program_->splash())
        where = "frmSplash " + text(program_->splash().lblStatus());
    if (where.empty() && top != nullptr)
        where = top->metaObject()->className() + std::string(" ") + top->windowTitle().toStdString();
    // The count is raised before the hook runs, because a hook that presses a control can bring on
    // further states inside this call. The first state has index 0.
    const JourneyState seen{kind, states_++, std::move(where), waitMs};
    if (hook_)
        hook_(seen);
}

void BurstwiseJourney::expectWizardStep(int step)
{
    burstwise::dlgConfirmWizard* wizard = shownWizard();
    // A failed ASSERT returns from this method only, not from its caller, so the callers look the
    // wizard up again before they press anything.
    ASSERT_NE(wizard, nullptr) << "the wizard is not on the screen at step " << step;
    const WizardPage& page = kWizardPages[step - 1];
    EXPECT_EQ(wizard->windowTitle().toStdString(), "Setup Wizard - Step " + std::to_string(step) + " of 3");
    EXPECT_EQ(text(wizard->lblTitle()), page.title);
    EXPECT_EQ(text(wizard->lblText()), page.text);
    EXPECT_EQ(wizard->btnNext()->text().toStdString(), page.next);
    EXPECT_EQ(text(wizard->lblSerialNumber()), std::string("Serial Number: ") + kSerialNumber);
    EXPECT_TRUE(wizard->btnNext()->isEnabled() && wizard->btnNext()->isVisible());
    EXPECT_TRUE(wizard->btnCancel()->isEnabled() && wizard->btnCancel()->isVisible());
    // Over the test window, which shows the test set and that nothing has started.
    burstwise::frmDoTest* window = program_->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(text(window->lblSerialNumber()), kSerialNumber);
    EXPECT_EQ(text(window->lblTestStatus()), "Not Started");
    EXPECT_TRUE(window->lblPassFail()->isHidden());
    EXPECT_TRUE(window->lblRunEnd()->isHidden());
    // Reported after the checks, so a hook that acts on the wizard cannot upset what they read.
    state(JourneyState::Kind::Idle, {});
}

void BurstwiseJourney::pressNext(int step)
{
    expectWizardStep(step);
    // Looked up afresh, since the check may have failed or the hook may have closed the wizard in
    // the meantime.
    if (burstwise::dlgConfirmWizard* wizard = shownWizard())
        wizard->btnNext()->click();
}

void BurstwiseJourney::pressGo()
{
    expectWizardStep(3);
    if (burstwise::dlgConfirmWizard* wizard = shownWizard())
        wizard->btnNext()->click();
    // The wizard must have gone by the time click() returns; one still up means that Go! was
    // refused.
    EXPECT_EQ(shownWizard(), nullptr) << "Go! did not start the run";
}

void BurstwiseJourney::goThroughTheWizard()
{
    pressNext(1);
    pressNext(2);
    pressGo();
}

void BurstwiseJourney::cancelWizard(int step)
{
    expectWizardStep(step);
    // After the step's checks, which still need a window on the screen, and before the click,
    // whose consequences already belong to the ended program.
    ended_ = true;
    if (burstwise::dlgConfirmWizard* wizard = shownWizard())
        wizard->btnCancel()->click();
}

void BurstwiseJourney::closeWizard(int step)
{
    expectWizardStep(step);
    ended_ = true;
    // QWidget::close() sends the same close event as the title bar's box, so it tests that path
    // and not the Cancel button's.
    if (burstwise::dlgConfirmWizard* wizard = shownWizard())
        wizard->close();
}

// Two verdicts, because the window's wording and the record's differ: "Pass" on the label and in
// the grid, "PASS" in the record and the closing sentence. Call it before saveResults, as the
// sentence must still say that the results have not been saved.
void BurstwiseJourney::expectRunEnded(const std::string& verdict, const std::string& recordVerdict)
{
    burstwise::frmDoTest& window = *program_->window();
    EXPECT_EQ(topWindow(), &window);
    EXPECT_TRUE(window.lblPassFail()->isVisible());
    EXPECT_EQ(text(window.lblPassFail()), verdict);
    EXPECT_EQ(text(window.lblTestStatus()), "Test Complete");
    // Row 0 of the table is the test set's information row, which gridRows() returns at index 1,
    // after the header.
    EXPECT_EQ(window.grdResults()->item(0, burstwise::kVerdictColumn)->text().toStdString(), verdict);
    for (QPushButton* button : {window.cmdSaveResults(), window.cmdPrintResults(), window.cmdExit()})
        EXPECT_TRUE(button->isEnabled() && button->isVisible()) << button->text().toStdString();
    EXPECT_TRUE(window.lblRunEnd()->isVisible());
    const std::optional<platform::RunEnd>& end = program_->sequence()->runEnd();
    ASSERT_TRUE(end.has_value());
    ASSERT_TRUE(end->record.has_value()) << "no record of the run";
    EXPECT_TRUE(std::filesystem::exists(*end->record)) << *end->record;
    // The record lies two folders below the data folder: three steps up from the file lead back to
    // it.
    EXPECT_EQ(end->record->parent_path().parent_path().parent_path(), dataFolder());
    EXPECT_EQ(text(window.lblRunEnd()), std::string("8PSK source verification of ") + kSerialNumber + ": " +
                                            recordVerdict + ". The results have not been saved. Record: " +
                                            end->record->string() + ".");
}

std::filesystem::path BurstwiseJourney::saveResults()
{
    burstwise::frmDoTest& window = *program_->window();
    const std::filesystem::path file = dataFolder() / (runFileStem() + ".csv");
    // Must not exist yet, so that the file read below can only come from this save.
    EXPECT_FALSE(std::filesystem::exists(file));
    const bool shown = answerModal<QFileDialog>(
        [this, &file](QFileDialog& dialog) {
            // As preset: in the data folder, the serial number and the date, as comma separated values.
            EXPECT_EQ(dialog.selectedNameFilter().toStdString(), "Comma separated variables (*.csv)");
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(std::filesystem::path(dialog.directory().absolutePath().toStdString()), dataFolder());
            const QStringList selected = dialog.selectedFiles();
            EXPECT_EQ(selected.size(), 1);
            if (!selected.isEmpty()) {
                EXPECT_EQ(std::filesystem::path(selected.front().toStdString()), file);
            }
            // Reported with the dialog still open, so the hook also sees this state and can act in
            // it.
            state(JourneyState::Kind::Idle, "QFileDialog " + dialog.windowTitle().toStdString());
            // Its Save button, as the engineer presses it.
            auto* buttons = dialog.findChild<QDialogButtonBox*>();
            // The buttons are found as child widgets, which works with Qt's own file dialog; a
            // native one has no such children.
            ASSERT_NE(buttons, nullptr);
            ASSERT_NE(buttons->button(QDialogButtonBox::Save), nullptr);
            buttons->button(QDialogButtonBox::Save)->click();
        },
        [&window] { window.cmdSaveResults()->click(); });
    EXPECT_TRUE(shown) << "no save dialog";
    std::string saved;
    EXPECT_TRUE(platform::ReadWholeFile(file, &saved)) << file;
    // Compared with the grid's own text as a whole, so a file cut short or changed in writing
    // fails.
    EXPECT_EQ(saved, program_->sequence()->grid().savedText());
    const std::string runEnd = text(window.lblRunEnd());
    EXPECT_NE(runEnd.find(" Report: " + file.string() + ". Record: "), std::string::npos) << runEnd;
    EXPECT_EQ(runEnd.find("not been saved"), std::string::npos) << runEnd;
    return file;
}

void BurstwiseJourney::printResultsCancelled()
{
    burstwise::frmDoTest& window = *program_->window();
    // Counted beforehand, as earlier prompts of the run stay in the list; an equal count
    // afterwards shows that cancelling asked nothing.
    const std::size_t prompts = prompter_.shown().size();
    const std::filesystem::path pdf = dataFolder() / (runFileStem() + ".pdf");
    const bool shown = answerModal<QPrintDialog>(
        [this, &pdf](QPrintDialog& dialog) {
            // Printed to a file, the results go into the data folder under the run's name.
            const auto* file = dialog.findChild<QLineEdit*>("filename");
            // Found by its object name inside Qt's print dialog, so this check depends on that
            // name.
            EXPECT_NE(file, nullptr);
            if (file != nullptr) {
                EXPECT_EQ(file->text().toStdString(), pdf.string());
            }
            state(JourneyState::Kind::Idle, "QPrintDialog " + dialog.windowTitle().toStdString());
            dialog.reject();
        },
        [&window] { window.cmdPrintResults()->click(); });
    EXPECT_TRUE(shown) << "no print dialog";
    EXPECT_EQ(prompter_.shown().size(), prompts);
    EXPECT_EQ(topWindow(), &window);
}

void BurstwiseJourney::exitProgram()
{
    burstwise::frmDoTest& window = *program_->window();
    // Set before the click, so that any prompt E&xit brings up now is reported as a failure.
    ended_ = true;
    window.cmdExit()->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(topWindow(), nullptr);
}

void BurstwiseJourney::pressExit(platform::Answer answer)
{
    leaveMidRun([this] { program_->window()->cmdExit()->click(); }, answer);
}

// The question must be asked and answered within press(), as the answer is withdrawn right after
// it. On Yes it is the prompt callback that sets ended_, so a run left without the question does
// not count as ended.
void BurstwiseJourney::leaveMidRun(const std::function<void()>& press, platform::Answer answer)
{
    const std::size_t prompts = prompter_.shown().size();
    endRunAnswer_ = answer;
    press();
    endRunAnswer_.reset();
    EXPECT_GT(prompter_.shown().size(), prompts) << "the run was left without a question";
    // After No the run must go on: the window is still there and no end has been requested of the
    // clock.
    if (answer != platform::Answer::Yes) {
        EXPECT_TRUE(program_->window()->isVisible());
        EXPECT_FALSE(clock_.endRequested().has_value());
    }
}

void BurstwiseJourney::closeWindow(platform::Answer answer)
{
    leaveMidRun([this] { program_->window()->close(); }, answer);
}

QWidget* BurstwiseJourney::topWindow() const
{
    // A modal dialog comes first because it blocks the windows below it. One that is hidden but
    // still active does not count.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible())
        return modal;
    // Before run() has built the program there is no window to ask for.
    if (!program_)
        return nullptr;
    if (burstwise::frmDoTest* window = program_->window(); window != nullptr && window->isVisible())
        return window;
    if (program_->splash().isVisible())
        return &program_->splash();
    return nullptr;
}

std::vector<QAbstractButton*> BurstwiseJourney::pressableButtons() const
{
    std::vector<QAbstractButton*> buttons;
    if (QWidget* top = topWindow())
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->isEnabled())
                buttons.push_back(button);
    return buttons;
}

// The header comes first, so table row n is at index n + 1. Eight columns give eight fields parted
// by seven bars.
std::vector<std::string> BurstwiseJourney::gridRows() const
{
    const QTableWidget& grid = *program_->window()->grdResults();
    std::vector<std::string> rows;
    std::string header;
    for (int column = 0; column < grid.columnCount(); ++column)
        header += (column == 0 ? "" : "|") + grid.horizontalHeaderItem(column)->text().trimmed().toStdString();
    rows.push_back(header);
    for (int row = 0; row < grid.rowCount(); ++row) {
        std::string line;
        for (int column = 0; column < grid.columnCount(); ++column) {
            const QTableWidgetItem* item = grid.item(row, column);
            // A cell without an item still adds its bar and an empty field, so the later columns
            // keep their places when a row is split.
            line += (column == 0 ? "" : "|") + (item != nullptr ? item->text().trimmed().toStdString() : std::string());
        }
        rows.push_back(line);
    }
    return rows;
}

std::vector<std::string> BurstwiseJourney::promptTexts() const
{
    std::vector<std::string> texts;
    for (const platform::ScriptedPrompter::Record& shown : prompter_.shown())
        texts.push_back(shown.prompt.title + ": " + shown.prompt.text);
    return texts;
}

sim::SimBench& BurstwiseJourney::bench()
{
    // The program has no bus until it has got past its first checks, so test bus() for null before
    // calling this, or testSet(), from a hook. Casting to a reference throws std::bad_cast if the
    // bus is not the simulated one.
    return dynamic_cast<sim::SimVisa&>(*program_->bus()).bench();
}

sim::T530& BurstwiseJourney::testSet()
{
    return dynamic_cast<sim::T530&>(*bench().find(kTestSetResource));
}

std::string BurstwiseJourney::lastCommand()
{
    const std::deque<sim::BusEvent>& events = bench().transcript().events();
    // From the newest event back, so the first write to the test set is the latest. Writes to
    // other instruments and replies are passed over.
    for (auto event = events.rbegin(); event != events.rend(); ++event)
        if (event->kind == sim::BusEvent::Kind::Write && event->resource == kTestSetResource)
            return event->text.substr(0, event->text.find('\n'));
    return {};
}

std::string BurstwiseJourney::runFileStem() const
{
    const results::RunRecordHistory history = results::ReadRunRecords(dataFolder(), kSerialNumber);
    // Exactly one record is expected, since each journey has a data folder of its own and runs
    // once.
    EXPECT_EQ(history.records.size(), 1u);
    // The run's start, "2026-12-14T09:05:07", by its date.
    return std::string(kSerialNumber) + "-" + (history.records.empty() ? "" : history.records.back().started.substr(0, 10));
}

std::filesystem::path BurstwiseJourney::dataFolder() const
{
    // Worked out by the same folder lookup that run() hands to the program, so both mean the same
    // place.
    return results::DataFolder(platform::LocateFolders(programFolder_).writable);
}

}  // namespace testing_support
