#include "results/file_saver.h"
#include "option003/opt003_cals.h"
#include "certificate_pdf.h"
#include "find_action.h"
#include "first_status.h"
#include "option003/ui/frm_run.h"
#include "opt003_bench.h"
#include "recording_wait_display.h"
#include "shell/ta_switch.h"
#include "shell/ui/indicator_lamp.h"
#include "shell/ui/uc_status_label.h"
#include "temp_folder.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using option003::frmRun;

// The real window on a simulated Option 003 bench, its reports in a temporary program folder.
struct RunWindow : testing::Test {
    RunWindow() : RunWindow(opt003TestSet()) {}
    explicit RunWindow(sim::T530Config config)
    {
        config.testApplications.push_back({"K3107A", "A.02.20", "GSM/GPRS Mobile Test", "GSM/GPRS", "GSM/GPRS"});
        testSet = &t.addTestSet(config);
        t.addPowerMeter();
        t.addGenerator();
        for (const char* folder : {"Scripts", "ModGenericData"})
            std::filesystem::copy(runtimeDataFolder() / folder, program.path() / folder);
    }

    void open()
    {
        window = std::make_unique<frmRun>(option003::RunWindowServices{
            {context, flags, [] { return std::tm{}; },
             results::RunRecordSettings{results::DataFolder(program.path()), BenchStandards(), [] { return DecemberThirteenth(9, 0, 0); }}},
            factoryFeatures,
            {nullptr, [](const std::string&) { return std::string("Omniloop replaced"); },
             results::DataFolder(program.path()), certificates}});
        window->Load();
        QApplication::processEvents();
        t.prompter.forget();
        t.bench.transcript().clear();
    }

    // Leaves only the given tests selected, by clicks on the list.
    void select(std::initializer_list<int> tests)
    {
        window->lstTests()->clearSelection();
        for (int test : tests)
            window->lstTests()->item(test)->setSelected(true);
    }

    bool lit(shell::IndicatorLamp* lamp) const { return lamp->fillColor() == shell::kIndicatorLit; }
    // The last command the test set was sent, but the "*cls" after each.
    std::string lastCommand() const
    {
        std::vector<std::string> writes = t.bench.transcript().writes(kTestSetAddress);
        std::erase(writes, "*cls");
        return writes.empty() ? std::string() : writes.back();
    }
    QString report() const { return window->txtResult()->toPlainText(); }
    std::string status() const { return window->statusLabel()->lblStatus()->text().toStdString(); }
    // The test set runs the GSM/GPRS application, as Burstwise leaves it, when the window opens.
    void openInGsmGprs()
    {
        t.gpib.Check();
        ASSERT_TRUE(shell::clsTA_Switch(t.gpib, t.prompter).TA_switch("K3107A"));
        open();  // "Is it ok to SWITCH now?": Yes
        ASSERT_EQ(testSet->activeTestApplication().model, "K3103B");
    }
    // The question that offers the GSM/GPRS application back, opening with `leaving`.
    static std::string offerOfGsmGprsBack(const std::string& leaving)
    {
        return leaving + " the test set in the CDMA 2000 Mobile Test application; it ran the GSM/GPRS Mobile Test "
                         "application when Option 003 began.\n\nSwitch it back now? The test set restarts, which "
                         "takes about 3 minutes.";
    }
    // The record the window's last run left, which must be there.
    std::string lastRecord() const
    {
        EXPECT_FALSE(flags.RunEnds.empty());
        if (flags.RunEnds.empty() || !flags.RunEnds.back().record)
            return "(no record)";
        EXPECT_TRUE(std::filesystem::exists(*flags.RunEnds.back().record));
        return flags.RunEnds.back().record->string();
    }

    TestBench t;
    sim::T530* testSet = nullptr;
    TempFolder program;
    shell::RunFlags flags;
    // Starts as true so that the first test can see the window switch it off. The window writes to
    // this very variable.
    bool factoryFeatures = true;
    shell::ResultLines resultLines;
    option003::clsResultHandler handler{t.prompter, factoryFeatures, "C"};
    option003::PathLossFactors pathLoss;
    option003::Opt003Context context{t.gpib,   t.record, t.prompter, t.clock, resultLines, handler, pathLoss,
                                     program.path(), "C", ".", {}, {}, {}, {}};
    std::unique_ptr<frmRun> window;
    results::CertificatePrinting* certificates = nullptr;
};

TEST_F(RunWindow, OpensWithEveryTestSelectedAndTheFactoryFeaturesOff)
{
    open();
    EXPECT_EQ(window->windowTitle(), "Select and Run Tests - Option003 Verification");
    ASSERT_EQ(window->lstTests()->count(), 10);
    EXPECT_EQ(window->lstTests()->selectedItems().size(), 10);
    EXPECT_TRUE(window->lstTests()->isVisible());
    EXPECT_TRUE(lit(window->shpAllTests()));
    EXPECT_FALSE(factoryFeatures);
    EXPECT_EQ(window->lblFactory()->text(), "");
    EXPECT_TRUE(window->cmd1(0)->isEnabled());
    EXPECT_FALSE(window->cmd1(2)->isEnabled());
    EXPECT_FALSE(window->cmd1(3)->isEnabled());
    EXPECT_FALSE(window->mnuSaveCur()->isEnabled());
    EXPECT_FALSE(window->mnuPrintCur()->isEnabled());
    QTest::mouseClick(window->lblFactory(), Qt::LeftButton);
    EXPECT_TRUE(factoryFeatures);
    EXPECT_EQ(window->lblFactory()->text(), "Factory\nFeatures\nEnabled");
}

TEST_F(RunWindow, PathLossStaysSelectedWithALaterTest)
{
    open();
    // Row 1 is Path Loss. Rows after it are still selected, so the window selects it again at
    // once. Further down row 0 is selected alone, and then row 1 stays cleared.
    window->lstTests()->item(1)->setSelected(false);
    EXPECT_TRUE(window->lstTests()->item(1)->isSelected());
    // Nine of the ten rows are left, which is enough to put out the lamp for all tests.
    window->lstTests()->item(5)->setSelected(false);
    EXPECT_FALSE(lit(window->shpAllTests()));
    select({0});
    EXPECT_FALSE(window->lstTests()->item(1)->isSelected());
    EXPECT_EQ(window->controls().selected[0], true);
}

TEST_F(RunWindow, RunTestReportsAndOffersTheCurrentResults)
{
    open();
    select({1, 3});
    window->cmd1(0)->click();
    EXPECT_FALSE(window->lstTests()->isVisible());
    EXPECT_NE(report().indexOf("Summary: 36 measurements made, 0 failures."), -1) << report().toStdString();
    EXPECT_EQ(window->lblMeas()->text(), "36");
    EXPECT_TRUE(window->mnuSaveCur()->isEnabled());
    EXPECT_TRUE(window->mnuPrintCur()->isEnabled());
    EXPECT_TRUE(window->cmd1(0)->isEnabled());
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
    const std::string record = lastRecord();
    EXPECT_EQ(status(), "Done with test. Option 003 verification: PASS. The report is not saved (File > Save Current "
                        "Results). Record: " +
                            record + ".");
    window->mnuSaveCur()->trigger();
    const std::filesystem::path saved = results::DataFolder(program.path()) / "US44010123-001.txt";
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(status(), "Done with test. Option 003 verification: PASS. Report: " + saved.string() + ". Record: " +
                            record + ".");
    EXPECT_EQ(flags.RunEnds.back().report, saved);
    // The next Run Test takes it away.
    EXPECT_EQ(FirstStatus(t.clock, [this] { return status(); }, [this] { window->cmd1(0)->click(); }), "Running...");
}

// File > "Print Certificate..." prints the certificate of the test set's latest pass, an Option
// 003 verification.
TEST_F(RunWindow, PrintCertificateGivesTheLatestPass)
{
    CertificatePdf pdf(t.prompter);
    certificates = &pdf.printing;
    open();
    select({1, 3});
    window->cmd1(0)->click();
    const std::string text = pdf.printedFrom(*window);
    EXPECT_NE(text.find("Option 003 verification"), std::string::npos) << text;
    EXPECT_NE(text.find("Path Loss, 400 MHz"), std::string::npos);
    EXPECT_NE(text.find("Fast Detector Power Accuracy"), std::string::npos);
}

// Pause holds at the next result; Abort, enabled only while held, ends the run there.
TEST_F(RunWindow, PauseThenAbortEndsTheRunWhereItWasHeld)
{
    open();
    select({1});
    bool paused = false;
    int heldPumps = 0;
    std::size_t writesWhenHeld = 0;
    // The handler pauses once, at the third measurement, and returns so that this call is not
    // counted as held. Later calls count while the button reads "&Resume", and the third of them
    // aborts. Waiting for three shows that the run really stays held.
    t.clock.onPump([&] {
        if (!paused && window->lblMeas()->text() == "3") {
            paused = true;
            window->cmd1(2)->click();
            window->cmd1(0)->click();  // no second run
            return;
        }
        if (window->cmd1(2)->text() == "&Resume" && ++heldPumps == 3) {
            // Taken just before Abort and compared after the run: an aborted run sends the test
            // set nothing more, and its summary counts the 3 measurements made before the hold.
            writesWhenHeld = t.bench.transcript().writes(kTestSetAddress).size();
            EXPECT_TRUE(window->cmd1(3)->isEnabled());
            window->cmd1(3)->click();
        }
    });
    window->cmd1(0)->click();
    EXPECT_EQ(heldPumps, 3);
    EXPECT_EQ(t.bench.transcript().writes(kTestSetAddress).size(), writesWhenHeld);
    EXPECT_NE(report().indexOf("Summary: 3 measurements made, 0 failures."), -1) << report().toStdString();
    EXPECT_EQ(window->cmd1(2)->text(), "&Pause");
    EXPECT_FALSE(window->cmd1(2)->isEnabled());
    EXPECT_FALSE(window->cmd1(3)->isEnabled());
    EXPECT_FALSE(window->lblLoop()->isVisible());
}

TEST_F(RunWindow, ClosingTheWindowMidRunEndsTheRunThenTheWindow)
{
    open();
    select({1});
    // The spy has to exist before the run, because the signal comes while the click on cmd1(0) is
    // still being handled.
    QSignalSpy finished(window.get(), &frmRun::finished);
    bool closed = false;
    t.clock.onPump([&] {
        if (!closed && window->lblMeas()->text() == "2") {
            closed = true;
            window->close();
        }
    });
    window->cmd1(0)->click();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(window->ended());
    EXPECT_EQ(window->lblMeas()->text(), "2");
    const std::vector<std::string> writes = t.bench.transcript().writes(kTestSetAddress);
    // Closing sends two commands, each followed by "*cls", which makes four writes. The fourth
    // from the end is therefore the first of the two, the one that frees the loopback.
    EXPECT_EQ(writes[writes.size() - 4], "pl13:latc:rfint:loopback 0");
    window.reset();
}

// The WCDMA test restarts the test set into its application. A pause asked for meanwhile holds
// the run right after the switch, and the status line follows what the run really does; Abort
// then ends it and says which application is left active.
TEST_F(RunWindow, PauseDuringTheApplicationSwitchHoldsAfterItAndAbortNamesTheApplication)
{
    open();
    select({9});
    std::vector<std::string> shown;  // from the switch on
    bool pausing = false;
    t.clock.onPump([&] {
        const std::string status = window->statusLabel()->lblStatus()->text().toStdString();
        if ((shown.empty() && status.rfind("Switching", 0) == 0) || (!shown.empty() && shown.back() != status))
            shown.push_back(status);
        const std::vector<std::int64_t>& waits = t.clock.waits();
        if (!pausing && !waits.empty() && waits.back() == shell::clsTA_Switch::kRebootWaitMs) {
            pausing = true;
            window->cmd1(2)->click();
            shown.push_back(window->statusLabel()->lblStatus()->text().toStdString());
        } else if (window->cmd1(2)->text() == "&Resume") {
            window->cmd1(3)->click();
        }
    });
    t.prompter.queue(platform::Answer::No);  // CDMA 2000 back, offered at the end
    window->cmd1(0)->click();
    EXPECT_EQ(shown, (std::vector<std::string>{"Switching the test application to WCDMA Mobile Test...", "Pausing...",
                                           "Paused. Press Resume to continue..."}));
    EXPECT_EQ(status(), "Test stopped. Active test application: WCDMA Mobile Test. Option 003 verification: ABORTED. "
                        "The report is not saved (File > Save Current Results). Record: " +
                            lastRecord() + ".");
    EXPECT_NE(flags.RunEnds.back().note.find("The test set was left in the WCDMA Mobile Test application."),
              std::string::npos);
    EXPECT_NE(report().indexOf("Active test application: WCDMA Mobile Test"), -1) << report().toStdString();
    EXPECT_TRUE(window->cmd1(0)->isEnabled());
    EXPECT_TRUE(t.rejected().empty());
}

// While the test set restarts for a switch, Abort is enabled: it, or the close box, ends the wait at
// once. Abort leaves the window open saying the test set restarts; the close box closes it. The
// restarting test set is sent nothing more (its latches come back as they start).
TEST_F(RunWindow, AbortOrTheCloseBoxEndsTheApplicationSwitchAtOnce)
{
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Abort");
        open();
        select({9});
        QSignalSpy finished(window.get(), &frmRun::finished);
        std::int64_t leftAtMs = -1;
        bool abortEnabled = false;
        const std::size_t waitsBefore = t.clock.waits().size();
        t.clock.onPump([&] {
            const std::vector<std::int64_t>& waits = t.clock.waits();
            if (leftAtMs < 0 && waits.size() > waitsBefore && waits.back() == shell::clsTA_Switch::kRebootWaitMs) {
                leftAtMs = t.clock.nowMs();
                abortEnabled = window->cmd1(3)->isEnabled();
                if (closeBox)
                    window->close();
                else
                    window->cmd1(3)->click();
            }
        });
        window->cmd1(0)->click();
        t.clock.onPump({});
        EXPECT_TRUE(abortEnabled);
        EXPECT_EQ(t.clock.nowMs(), leftAtMs);
        EXPECT_EQ(lastCommand(), "pl13:inst:reboot");
        EXPECT_EQ(finished.count(), closeBox ? 1 : 0);
        EXPECT_EQ(window->ended(), closeBox);
        if (!closeBox) {
            EXPECT_EQ(status(),
                      "Test stopped. The test set is restarting with WCDMA Mobile Test. Option 003 verification: "
                      "ABORTED. The report is not saved (File > Save Current Results). Record: " +
                          lastRecord() + ".");
            EXPECT_FALSE(window->cmd1(3)->isEnabled());
            EXPECT_TRUE(window->cmd1(0)->isEnabled());
            window->mnuExit()->trigger();
            EXPECT_EQ(lastCommand(), "pl13:inst:reboot");
        }
        EXPECT_TRUE(t.rejected().empty());
        window.reset();
        t.clock.advance(shell::clsTA_Switch::kRebootWaitMs);  // back, in the WCDMA application
    }
}

// The close box while the opening switches the test application closes the window at once.
// The close box or E&xit during the opening's switch: the window leaves the restart's wait at once,
// says it is closing, and sends the restarting test set nothing more.
TEST_F(RunWindow, CloseBoxOrExitDuringTheOpeningsSwitchClosesAtOnce)
{
    for (const bool exit : {false, true}) {
        SCOPED_TRACE(exit ? "E&xit" : "close box");
        t.clock.onPump({});
        t.gpib.Check();
        ASSERT_TRUE(shell::clsTA_Switch(t.gpib, t.prompter).TA_switch("K3101A"));
        window = std::make_unique<frmRun>(option003::RunWindowServices{
            {context, flags, [] { return std::tm{}; }}, factoryFeatures, {nullptr, {}, results::DataFolder(program.path())}});
        QSignalSpy finished(window.get(), &frmRun::finished);
        std::int64_t leftAtMs = -1;
        const std::size_t waitsBefore = t.clock.waits().size();
        bool runOffered = true;
        std::string status;
        t.clock.onPump([&] {
            const std::vector<std::int64_t>& waits = t.clock.waits();
            if (leftAtMs < 0 && waits.size() > waitsBefore && waits.back() == shell::clsTA_Switch::kRebootWaitMs) {
                leftAtMs = t.clock.nowMs();
                // Nothing that starts or sets up a run while the window opens.
                runOffered = window->cmd1(0)->isEnabled() || window->cmd1(1)->isEnabled() ||
                             window->cmd1(4)->isEnabled() || window->cmd1(5)->isEnabled();
                if (exit)
                    window->mnuExit()->trigger();
                else
                    window->close();
                status = window->statusLabel()->lblStatus()->text().toStdString();
            }
        });
        window->Load();  // "Is it ok to SWITCH now?" answered Yes
        EXPECT_FALSE(runOffered);
        EXPECT_EQ(status, "Closing: the window goes once the step under way has stopped.");
        EXPECT_EQ(t.clock.nowMs(), leftAtMs);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(window->ended());
        EXPECT_EQ(lastCommand(), "pl13:inst:reboot");
        window.reset();
        t.clock.advance(600000);  // the restart is over before the next try
    }
}

// Abort during the opening's switch leaves the window open on a restarting test set. Run Test then
// waits out the rest of the restart, what it waits for on the display and Abort offered: Abort
// there stops the run at once; the next Run Test waits to the restart's end and runs. Nothing
// reaches the test set before it is back, and it is not searched for and found missing.
TEST_F(RunWindow, RunTestAfterTheOpeningsSwitchWasAbortedWaitsForTheTestSet)
{
    t.gpib.Check();
    ASSERT_TRUE(shell::clsTA_Switch(t.gpib, t.prompter).TA_switch("K3101A"));
    testing_support::RecordingWaitDisplay display;
    t.clock.showWaitsOn(&display);
    window = std::make_unique<frmRun>(option003::RunWindowServices{
        {context, flags, [] { return std::tm{}; },
         results::RunRecordSettings{results::DataFolder(program.path()), BenchStandards(), [] { return DecemberThirteenth(9, 0, 0); }}},
        factoryFeatures,
        {nullptr, {}, results::DataFolder(program.path()), certificates}});
    std::int64_t leftAtMs = -1;
    QString titleWhileOpening;
    const std::size_t waitsBefore = t.clock.waits().size();
    t.clock.onPump([&] {
        const std::vector<std::int64_t>& waits = t.clock.waits();
        if (leftAtMs < 0 && waits.size() > waitsBefore && waits.back() == shell::clsTA_Switch::kRebootWaitMs) {
            leftAtMs = t.clock.nowMs();
            titleWhileOpening = window->windowTitle();
            window->cmd1(3)->click();
        }
    });
    window->Load();  // "Is it ok to SWITCH now?" answered Yes
    t.clock.onPump({});
    ASSERT_GE(leftAtMs, 0);
    EXPECT_EQ(titleWhileOpening, "Select and Run Tests - Option003 Verification");
    const std::string restarting = "The test set is restarting with CDMA 2000 Mobile Test";
    EXPECT_EQ(status(), "Test stopped. " + restarting + ".");
    const std::int64_t backAtMs = leftAtMs + shell::clsTA_Switch::kRebootWaitMs;
    t.bench.transcript().clear();
    t.prompter.forget();
    display.shown.clear();
    select({1});

    bool abortOffered = false;
    bool runOffered = true;
    t.clock.onPump([&] {
        if (display.open == 1 && !abortOffered) {
            abortOffered = window->cmd1(3)->isEnabled();
            // A second run started from inside this wait would run inside the first.
            runOffered = window->cmd1(0)->isEnabled() || window->cmd1(1)->isEnabled();
            window->cmd1(3)->click();
        }
    });
    window->cmd1(0)->click();
    t.clock.onPump({});
    EXPECT_TRUE(abortOffered);
    EXPECT_FALSE(runOffered);
    EXPECT_TRUE(window->cmd1(0)->isEnabled());
    EXPECT_FALSE(window->cmd1(3)->isEnabled());
    EXPECT_LT(t.clock.nowMs(), backAtMs);
    EXPECT_TRUE(t.bench.transcript().writes(kTestSetAddress).empty());
    EXPECT_TRUE(t.prompter.shown().empty());
    EXPECT_NE(status().find("ABORTED"), std::string::npos) << status();

    window->cmd1(0)->click();
    ASSERT_FALSE(display.shown.empty());
    EXPECT_EQ(display.shown.front().purpose, restarting);
    const auto& events = t.bench.transcript().events();
    ASSERT_FALSE(events.empty());
    EXPECT_GE(events.front().timeMs, backAtMs);
    // The one question: the application the window found, offered back (and put back: Yes).
    ASSERT_EQ(t.prompter.shown().size(), 1u);
    EXPECT_EQ(t.prompter.lastText().rfind("The run has left the test set in the CDMA 2000", 0), 0u);
    EXPECT_EQ(testSet->activeTestApplication().model, "K3101A");
    EXPECT_NE(status().find("Option 003 verification: PASS"), std::string::npos) << status();
    EXPECT_TRUE(t.rejected().empty());
}

// A test set that takes 230 s to restart into the CDMA 2000 application, 30 s more than the switch's
// prescribed wait.
struct SlowRestartRunWindow : RunWindow {
    SlowRestartRunWindow() : RunWindow(slowToRestart()) {}
    static sim::T530Config slowToRestart()
    {
        sim::T530Config config = opt003TestSet();
        config.rebootMs = 230000;
        return config;
    }
};

// The opening's switch asks the test set until it is back, so the window opens ready to run
// instead of ending the program.
TEST_F(SlowRestartRunWindow, OpeningsSwitchWaitsForATestSetSlowToRestart)
{
    t.gpib.Check();
    ASSERT_TRUE(shell::clsTA_Switch(t.gpib, t.prompter).TA_switch("K3101A"));
    t.clock.advance(600000);  // that restart is over
    t.prompter.forget();
    testing_support::RecordingWaitDisplay display;
    t.clock.showWaitsOn(&display);
    window = std::make_unique<frmRun>(option003::RunWindowServices{
        {context, flags, [] { return std::tm{}; }}, factoryFeatures, {nullptr, {}, results::DataFolder(program.path())}});
    QSignalSpy finished(window.get(), &frmRun::finished);
    window->Load();  // "Is it ok to SWITCH now?" answered Yes
    QApplication::processEvents();
    ASSERT_EQ(t.prompter.shown().size(), 1u) << t.prompter.lastText();
    EXPECT_NE(t.prompter.lastText().find("Is it ok to SWITCH now?"), std::string::npos);
    ASSERT_EQ(display.shown.size(), 2u);
    EXPECT_EQ(display.shown[1].purpose, "The test set is still restarting with CDMA 2000 Mobile Test");
    EXPECT_EQ(testSet->activeTestApplication().model, "K3103B");
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(window->ended());
    EXPECT_TRUE(window->cmd1(0)->isEnabled());
    EXPECT_EQ(status(), "Press Run Test to start the test...");
    EXPECT_TRUE(t.rejected().empty());
}

// The calibrations wait minutes for the test set (its restart, its long queries); Quit in the
// restart's wait ends the program there, with nothing sent after it.
TEST_F(RunWindow, QuitWhileTheTestSetRestartsEndsTheProgram)
{
    open();
    select({0});
    std::size_t writesAtQuit = 0;
    t.clock.onPump([&] {
        const std::vector<std::int64_t>& waits = t.clock.waits();
        // The count doubles as the flag for having quit. It is above 0 after the first time
        // because commands go out before the restart, and the check for 0 below also fails if this
        // wait was never reached.
        if (writesAtQuit == 0 && !waits.empty() && waits.back() == option003::clsOpt003Cals::kRebootWaitMs) {
            writesAtQuit = t.bench.transcript().writes(kTestSetAddress).size();
            t.clock.requestEnd(0);
        }
    });
    window->cmd1(0)->click();
    EXPECT_TRUE(t.clock.endRequested().has_value());
    EXPECT_NE(writesAtQuit, 0u);
    EXPECT_EQ(t.bench.transcript().writes(kTestSetAddress).size(), writesAtQuit);
    window.reset();
}

TEST_F(RunWindow, ExitFreesTheLoopbackAndCommentsGoToTheHeader)
{
    open();
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == "&Add Comment")
            action->trigger();
    }
    EXPECT_EQ(flags.TestComments, "Omniloop replaced");
    QSignalSpy finished(window.get(), &frmRun::finished);
    window->mnuExit()->trigger();
    EXPECT_EQ(finished.count(), 1);
    // This is the whole transcript since open(), so adding the comment sent the test set nothing.
    EXPECT_EQ(t.bench.transcript().writes(kTestSetAddress),
              (std::vector<std::string>{"pl13:latc:rfint:loopback 0", "*cls", "pl13:latc:rfint:path:source1 0", "*cls"}));
}

TEST_F(RunWindow, LoopButtonCountsAcrossPassesUntilSwitchedOff)
{
    open();
    select({1});
    window->cmd1(4)->click();
    EXPECT_TRUE(lit(window->shpLoop()));
    EXPECT_EQ(window->lblLoop()->text(), "Loop: 1");
    // One pass makes 9 measurements, so 12 is the third of the second pass and shows the count
    // running on across passes. This click is what ends the looping. The summary counts one pass,
    // 9, and not the running total.
    t.clock.onPump([&] {
        if (window->lblLoop()->text() == "Loop: 2" && window->lblMeas()->text() == "12")
            window->cmd1(4)->click();
    });
    window->cmd1(0)->click();
    EXPECT_FALSE(lit(window->shpLoop()));
    EXPECT_NE(report().indexOf("Summary: 9 measurements made, 0 failures."), -1);
    EXPECT_EQ(report().indexOf("T530 FIELD UPGRADE"), report().lastIndexOf("T530 FIELD UPGRADE"));
}

// Opened in GSM/GPRS and switched to CDMA 2000 at the opening, a run without the WCDMA test ends
// with the offer of GSM/GPRS back: Yes puts it back; No leaves CDMA 2000, and the window and the
// selector's line say so. Asked once: Exit asks nothing more.
TEST_F(RunWindow, RunAfterTheOpeningsSwitchOffersTheApplicationBack)
{
    for (const platform::Answer answer : {platform::Answer::Yes, platform::Answer::No}) {
        const bool yes = answer == platform::Answer::Yes;
        SCOPED_TRACE(yes ? "Yes" : "No");
        flags.RunEnds.clear();
        openInGsmGprs();
        select({1});
        t.prompter.queue(answer);
        window->cmd1(0)->click();
        ASSERT_EQ(t.prompter.shown().size(), 1u) << testing::PrintToString(t.promptTexts());
        EXPECT_EQ(t.prompter.lastText(), offerOfGsmGprsBack("The run has left"));
        EXPECT_EQ(testSet->activeTestApplication().model, yes ? "K3107A" : "K3103B");
        const std::string unsaved = "The report is not saved (File > Save Current Results).";
        const std::string record = lastRecord();
        if (yes) {
            EXPECT_EQ(status(), "Done with test. Active test application: GSM/GPRS Mobile Test. Option 003 "
                                "verification: PASS. " + unsaved + " Record: " + record + ".");
            EXPECT_EQ(flags.RunEnds.back().note, "The report was not saved.");
        } else {
            EXPECT_EQ(status(), "Done with test. Option 003 verification: PASS. The test set was left in the CDMA 2000 "
                                "Mobile Test application. " + unsaved + " Record: " + record + ".");
            EXPECT_EQ(flags.RunEnds.back().note,
                      "The test set was left in the CDMA 2000 Mobile Test application. The report was not saved.");
        }
        window->mnuExit()->trigger();
        EXPECT_TRUE(window->ended());
        EXPECT_EQ(t.prompter.shown().size(), 1u);
        ASSERT_EQ(flags.RunEnds.size(), 1u);
        EXPECT_EQ(flags.RunEnds[0].verdict, "PASS");
        EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
        window.reset();
    }
}

// Opened in GSM/GPRS and switched at the opening, then left without a run (Exit or the close box):
// the offer comes before the window hands back. No leaves a line for the selector saying where
// the test set was left.
TEST_F(RunWindow, LeavingWithoutARunAfterTheOpeningsSwitchOffersTheApplicationBack)
{
    struct Case {
        const char* name;
        bool closeBox;
        platform::Answer answer;
    };
    for (const Case& c :
         {Case{"Exit, Yes", false, platform::Answer::Yes}, Case{"close box, No", true, platform::Answer::No}}) {
        SCOPED_TRACE(c.name);
        const bool yes = c.answer == platform::Answer::Yes;
        flags.RunEnds.clear();
        openInGsmGprs();
        QSignalSpy finished(window.get(), &frmRun::finished);
        t.prompter.queue(c.answer);
        if (c.closeBox)
            window->close();
        else
            window->mnuExit()->trigger();
        EXPECT_EQ(finished.count(), 1);
        ASSERT_EQ(t.prompter.shown().size(), 1u) << testing::PrintToString(t.promptTexts());
        EXPECT_EQ(t.prompter.lastText(), offerOfGsmGprsBack("Option 003 leaves"));
        EXPECT_EQ(testSet->activeTestApplication().model, yes ? "K3107A" : "K3103B");
        const std::vector<platform::RunEnd> expected =
            yes ? std::vector<platform::RunEnd>{}
                : std::vector<platform::RunEnd>{{"Option 003 verification", "INCOMPLETE", {}, {},
                                                 "No test was run. The test set was left in the CDMA 2000 Mobile Test "
                                                 "application."}};
        EXPECT_EQ(flags.RunEnds, expected);
        // The loopback was let go before the test set restarted.
        const std::vector<std::string> writes = t.bench.transcript().writes(kTestSetAddress);
        ASSERT_GE(writes.size(), 2u);
        EXPECT_EQ(writes[0], "pl13:latc:rfint:loopback 0");
        EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
        window.reset();
    }
}

TEST_F(RunWindow, PrintAllLightsItsLampAndTakesThePrintCurrentItem)
{
    open();
    // Even a run with no test selected leaves results that can be printed and saved.
    select({});
    window->cmd1(0)->click();
    EXPECT_TRUE(window->mnuPrintCur()->isEnabled());
    window->mnuPrintAll()->trigger();
    EXPECT_TRUE(window->mnuPrintAll()->isChecked());
    // Found by its object name, so renaming the lamp in the window breaks this lookup.
    EXPECT_TRUE(lit(window->findChild<shell::IndicatorLamp*>("shpPrintAll")));
    EXPECT_FALSE(window->mnuPrintCur()->isEnabled());
    EXPECT_TRUE(window->mnuSaveCur()->isEnabled());
}

}  // namespace
