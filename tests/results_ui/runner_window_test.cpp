// The part both runner windows share, on a window of its own around a run of five results that
// waits between them: Pause and Abort, the controls during and after a run, the close box and
// Quit in the middle of it, Stop On Failure, and the File menu.
#include "certificate_pdf.h"
#include "find_action.h"
#include "platform/manual_clock.h"
#include "platform/scripted_prompter.h"
#include "results/ui/runner_window.h"
#include "shell/ui/indicator_lamp.h"
#include "shell/ui/uc_status_label.h"
#include "temp_folder.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

struct RunFlags {
    bool saveAll = false;
    bool printAll = false;
    bool stopOnFailure = false;
};

// A runner window whose run gives a result at every wait, each a wait on an instrument call,
// and holds while paused, and which tells what the shared part asked of it.
class TestRunnerWindow : public results::RunnerWindow {
public:
    TestRunnerWindow(platform::Prompter& prompter, platform::ManualClock& clock, RunFlags& flags,
                     results::RunnerOutputs outputs)
        : RunnerWindow({prompter, clock, std::move(outputs), flags.saveAll, flags.printAll, flags.stopOnFailure}),
          clock_(clock),
          own_(new QPushButton("&Own"))
    {
        betweenRuns(own_);
        buildFileMenu({{[this] { ++saved; }, [this] { ++printed; }},
                       comments,
                       [] { return std::string("US44010123"); },
                       results::RunKind::PowerMeterVerification});
        arrange(txtResult_, {.buttons = {own_}});
    }

    QPushButton* run() const { return runButton_; }
    QPushButton* pause() const { return pauseButton_; }
    QPushButton* abortButton() const { return abortButton_; }
    QPushButton* own() const { return own_; }
    QPushButton* stopOnFailure() const { return stopOnFailureButton_; }
    QMenuBar* menus() const { return menuBar_; }
    void offerAbortUnpaused(bool offered)
    {
        abortUnpaused_ = offered;
        refreshAbort();
    }
    void opening(bool on) { opening_ = on; }

    int resultsGiven = 0;
    bool held = false;
    bool aborted = false;
    int abortsBeforeClosing = 0;
    int callsLeft = 0;
    int exits = 0;
    int closes = 0;
    int saved = 0;
    int printed = 0;
    std::string comments;

private:
    void runTest() override
    {
        resultsGiven = 0;
        aborted = false;
        showRunning();
        while (resultsGiven < 5 && !aborted) {
            {
                const platform::Clock::CallInProgress call(clock_);
                clock_.waitMs(100);
                callsLeft += call.left() ? 1 : 0;
            }
            while (held && !aborted)
                clock_.waitMs(100);
            if (!aborted)
                showCounts(++resultsGiven, 0);
        }
        txtResult_->setPlainText("the report");
        showStopped();
    }
    void togglePause() override
    {
        held = !held;
        showHeld(held);
    }
    void abortPressed() override { aborted = true; }
    void toggleLoop() override {}
    void abortBeforeClosing() override
    {
        ++abortsBeforeClosing;
        aborted = true;
    }
    void exitWindow() override { ++exits; }
    bool hasEnded() const override { return closes > 0; }
    void closeNow() override { ++closes; }
    bool holdCloseWhileOpening() override { return opening_; }
    bool abortableUnpaused() const override { return abortUnpaused_; }

    platform::ManualClock& clock_;
    QPushButton* own_;
    bool abortUnpaused_ = false;
    bool opening_ = false;
};

class RunnerWindowTest : public testing::Test {
protected:
    void open(results::CertificatePrinting* certificates = nullptr)
    {
        window = std::make_unique<TestRunnerWindow>(
            prompter, clock, flags,
            results::RunnerOutputs{nullptr, [](const std::string& current) { return current + " and a comment"; },
                                   folder.path(), certificates});
        window->show();
    }
    // Runs with `atWait` called at every wait of the run.
    void run(std::function<void()> atWait)
    {
        clock.onPump(std::move(atWait));
        window->run()->click();
        clock.onPump({});
    }
    bool allMenusEnabled() const
    {
        bool enabled = true;
        for (QAction* menu : window->menus()->actions())
            enabled = enabled && menu->isEnabled();
        return enabled;
    }

    TempFolder folder;
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    RunFlags flags;
    std::unique_ptr<TestRunnerWindow> window;
};

TEST_F(RunnerWindowTest, PauseHoldsTheRunAndAbortEndsItWhereItWasHeld)
{
    open();
    EXPECT_FALSE(window->pause()->isEnabled());
    EXPECT_FALSE(window->abortButton()->isEnabled());
    int heldWaits = 0;
    run([&] {
        if (window->resultsGiven == 2 && !window->held) {
            EXPECT_TRUE(window->pause()->isEnabled());
            EXPECT_FALSE(window->abortButton()->isEnabled());
            window->pause()->click();
            window->run()->click();  // no second run
        } else if (window->held && ++heldWaits == 3) {
            EXPECT_EQ(window->pause()->text(), "&Resume");
            EXPECT_EQ(window->pause()->toolTip(), "To continue with testing");
            EXPECT_TRUE(window->abortButton()->isEnabled());
            window->abortButton()->click();
        }
    });
    EXPECT_EQ(heldWaits, 3);
    EXPECT_EQ(window->lblMeas()->text(), "2");
    EXPECT_EQ(window->pause()->text(), "&Pause");
    EXPECT_EQ(window->pause()->toolTip(), "Pauses the test");
    EXPECT_FALSE(window->pause()->isEnabled());
    EXPECT_FALSE(window->abortButton()->isEnabled());
}

// Abort is offered unpaused while the window's run says so (a test set restarting).
TEST_F(RunnerWindowTest, AbortIsOfferedUnpausedWhenTheRunSaysSo)
{
    open();
    window->offerAbortUnpaused(true);
    EXPECT_TRUE(window->abortButton()->isEnabled());
    window->offerAbortUnpaused(false);
    EXPECT_FALSE(window->abortButton()->isEnabled());
}

// During a run its menus and the buttons for between runs are not offered; after it they are,
// the loop and stop-on-failure lamps are off and the current report may be saved and printed.
TEST_F(RunnerWindowTest, TheControlsDuringAndAfterARun)
{
    open();
    window->stopOnFailure()->click();
    EXPECT_TRUE(flags.stopOnFailure);
    EXPECT_EQ(window->shpStopOnFail()->fillColor(), shell::kIndicatorLit);
    run([&] {
        EXPECT_FALSE(window->run()->isEnabled());
        EXPECT_FALSE(window->own()->isEnabled());
        EXPECT_FALSE(allMenusEnabled());
    });
    EXPECT_EQ(window->lblMeas()->text(), "5");
    EXPECT_TRUE(window->run()->isEnabled());
    EXPECT_TRUE(window->own()->isEnabled());
    EXPECT_TRUE(allMenusEnabled());
    EXPECT_NE(window->shpStopOnFail()->fillColor(), shell::kIndicatorLit);
    EXPECT_NE(window->shpLoop()->fillColor(), shell::kIndicatorLit);
    EXPECT_TRUE(window->mnuPrintCur()->isEnabled());
    window->mnuPrintCur()->trigger();
    window->mnuSaveCur()->trigger();
    EXPECT_EQ(window->printed, 1);
    EXPECT_EQ(window->saved, 1);
    window->mnuPrintAll()->trigger();
    EXPECT_TRUE(flags.printAll);
    EXPECT_FALSE(window->mnuPrintCur()->isEnabled());
}

// The close box in the middle of a run aborts it; the window closes once the run has ended.
TEST_F(RunnerWindowTest, TheCloseBoxMidRunAbortsTheRunThenClosesTheWindow)
{
    open();
    run([&] {
        if (window->resultsGiven == 2 && window->abortsBeforeClosing == 0) {
            window->close();
            EXPECT_EQ(window->closes, 0);
        }
    });
    EXPECT_EQ(window->abortsBeforeClosing, 1);
    EXPECT_EQ(window->lblMeas()->text(), "2");
    EXPECT_EQ(window->closes, 1);
    EXPECT_EQ(window->exits, 0);
    window->close();  // ended: closes at once
    EXPECT_EQ(window->closes, 1);
}

// The close box, or Abort where it is offered, while the run waits on an instrument cuts that
// call off: the run stops now, not at the call's time-out.
TEST_F(RunnerWindowTest, TheCloseBoxAndAbortCutOffTheCallTheRunWaitsOn)
{
    open();
    window->offerAbortUnpaused(true);
    run([&] {
        if (window->resultsGiven == 2)
            window->abortButton()->click();
    });
    EXPECT_EQ(window->callsLeft, 1);
    EXPECT_EQ(window->lblMeas()->text(), "2");
    window->offerAbortUnpaused(false);
    run([&] {
        if (window->resultsGiven == 1 && window->abortsBeforeClosing == 0)
            window->close();
    });
    EXPECT_EQ(window->callsLeft, 2);
    EXPECT_EQ(window->closes, 1);
}

// A window held open while it opens ignores the close box; between runs it closes at once.
TEST_F(RunnerWindowTest, TheCloseBoxWhileOpeningIsHeld)
{
    open();
    window->opening(true);
    window->close();
    EXPECT_EQ(window->closes, 0);
    window->opening(false);
    window->close();
    EXPECT_EQ(window->closes, 1);
    EXPECT_EQ(window->abortsBeforeClosing, 0);
}

// Quit in one of the run's waits ends the program from inside the run, out of the press.
TEST_F(RunnerWindowTest, QuitInAWaitEndsTheProgramFromInsideTheRun)
{
    open();
    run([&] {
        if (window->resultsGiven == 1)
            clock.requestEnd(0);
    });
    EXPECT_TRUE(clock.endRequested().has_value());
    EXPECT_EQ(window->lblMeas()->text(), "1");
}

// The File menu: the comment goes to the run's comments, Exit to the window, and the certificate
// of the test set's latest run is offered only with certificate printing.
TEST_F(RunnerWindowTest, TheFileMenuTakesTheCommentExitsAndPrintsTheCertificate)
{
    open();
    EXPECT_EQ(FindAction(*window, "Print Ce&rtificate..."), nullptr);
    FindAction(*window, "&Add Comment")->trigger();
    EXPECT_EQ(window->comments, " and a comment");
    window->mnuExit()->trigger();
    EXPECT_EQ(window->exits, 1);

    CertificatePdf pdf(prompter, folder.path());
    open(&pdf.printing);
    QAction* print = FindAction(*window, "Print Ce&rtificate...");
    ASSERT_NE(print, nullptr);
    print->trigger();
    EXPECT_EQ(prompter.lastText(), "No power meter verification of test set US44010123 has been recorded yet.");
}

TEST_F(RunnerWindowTest, TheCountsTheLoopPassAndTheStatusShow)
{
    struct Shown : TestRunnerWindow {
        using TestRunnerWindow::TestRunnerWindow;
        void showAll(int pass, long state)
        {
            showLoopPass(pass);
            showStatus(state);
            showStatusCaption("Pass 3 of the loop");
        }
    };
    Shown shown(prompter, clock, flags, {nullptr, {}, folder.path(), nullptr});
    EXPECT_FALSE(shown.lblLoop()->isVisibleTo(&shown));
    shown.showAll(3, 5);
    EXPECT_EQ(shown.lblLoop()->text(), "Loop: 3");
    EXPECT_TRUE(shown.lblLoop()->isVisibleTo(&shown));
    EXPECT_EQ(shown.statusLabel()->status(), 5);
}

}  // namespace
