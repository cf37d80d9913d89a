#include "option003/opt003_runner.h"
#include "opt003_bench.h"
#include "temp_folder.h"
#include "platform/program_end.h"
#include "shell/status_states.h"

#include <gtest/gtest.h>

namespace {

using option003::ApplySelectionRule;
using option003::TestSelection;
using testing_support::Opt003Bench;

TEST(Opt003Selection, LaterTestsBringThePathLossWithThem)
{
    TestSelection only0{};
    only0[0] = true;
    EXPECT_FALSE(ApplySelectionRule(only0)[1]);
    for (std::size_t later = 2; later < option003::TestNames.size(); ++later) {
        TestSelection selection{};
        selection[later] = true;
        EXPECT_TRUE(ApplySelectionRule(selection)[1]) << later;
    }
}

TEST(Opt003Runner, HeaderCentresItsLinesAndCarriesTheComment)
{
    Opt003Bench b;
    b.flags.TestComments = "Omniloop board replaced";
    const std::vector<std::string> header = b.runner.ReportHeader();
    ASSERT_GE(header.size(), 12u);
    EXPECT_EQ(header[0], std::string(20, ' ') + "T530 FIELD UPGRADE VERIFICATION TEST RESULTS");
    const instrument::InstrumentRecord& record = b.bench.record;
    EXPECT_EQ(header[1], std::string(20, ' ') + "T530 " + record.TAModel + " Wireless Communications Test Set");
    EXPECT_EQ(header[2], std::string(23, ' ') + "T530 Test Set Serial Number US44010123");
    EXPECT_EQ(header[3], std::string(20, ' ') + "VP4418 Power Meter Serial Number MY41001234");
    EXPECT_NE(header[4].find("Current TA Revison for " + record.TAModel + " is " + record.TARevision), std::string::npos);
    EXPECT_EQ(header[5], "");
    EXPECT_EQ(header[6], "Comments: Omniloop board replaced");
    EXPECT_EQ(header[7], "");
    EXPECT_NE(header[8].find(" at 09:05:07"), std::string::npos);
    EXPECT_EQ(header.back(), "============================================ ========= ========= ========= ====== ====");
    // A text too long for a line is split; its first half ends its entry with a line break.
    b.bench.record.TAModel = std::string(50, 'M');
    const std::vector<std::string> split = b.runner.ReportHeader();
    EXPECT_EQ(split[1].substr(split[1].size() - 2), "\r\n");
}

TEST(Opt003Runner, EmptySelectionWritesTheHeaderAndAZeroSummary)
{
    Opt003Bench b;
    b.run({});
    const std::vector<std::string>& lines = b.resultLines.lines();
    EXPECT_EQ(lines.back(), "Summary: 0 measurements made, 0 failures.");
    EXPECT_EQ(b.view.shownMeasurements, 0);
    EXPECT_EQ(b.view.shownFailures, 0);
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines[lines.size() - 3], "");
    EXPECT_EQ(b.view.caption, "Done with test.");
    EXPECT_EQ(b.view.statuses.back(), 1);
    EXPECT_EQ(b.view.stops, 1);
    EXPECT_EQ(b.resultLines.report().substr(0, 2), "\r\n");
}

TEST(Opt003Runner, InstructionsOnceBeforeTheDetectorTests)
{
    Opt003Bench b;
    b.run({1, 3, 5});
    const auto& shown = b.bench.prompter.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].prompt.title, "Instructions");
    EXPECT_EQ(shown[0].prompt.text,
              "Zero and calibrate the power sensor and connect\nsensor A to the RF IN/OUT port of the Test Set.");
    EXPECT_NE(b.resultLines.report().find("Summary: 45 measurements made, 0 failures."), std::string::npos);
}

TEST(Opt003Runner, StopOnFailureHoldsAtTheFailureAndAbortEndsTheRunThere)
{
    Opt003Bench b;
    b.bench.bench.signalModel().truth().detectorFaultDb = 0.6;
    b.controls.stopOnFailure = true;
    std::size_t writesWhenHeld = 0;
    int heldWaits = 0;
    b.bench.clock.onPump([&] {
        if (!b.controls.paused)
            return;
        if (++heldWaits == 1)
            writesWhenHeld = b.testSetWrites().size();
        if (heldWaits == 5)
            b.runner.AbortClicked();
    });
    b.run({1, 3});
    EXPECT_TRUE(b.bench.rejected().empty());
    EXPECT_TRUE(b.view.loopHidden);
    // Held at the first failing point; nothing was sent to the test set after it.
    EXPECT_EQ(b.testSetWrites().size(), writesWhenHeld);
    EXPECT_EQ(b.failingLines().size(), 1u);
    const std::vector<std::string>& lines = b.resultLines.lines();
    EXPECT_EQ(lines.back(), "Summary: 10 measurements made, 1 failures.");
    EXPECT_EQ(b.view.statuses.back(), 6);
    EXPECT_TRUE(b.view.saved.empty());
    EXPECT_FALSE(b.controls.stopOnFailure);
}

// Pause clicked in the middle of a long step (here the test set's restart) says "Pausing..."
// while the run goes on to its next result point; only there does it hold and say so.
TEST(Opt003Runner, PauseSaysPausingUntilTheRunHolds)
{
    Opt003Bench b;
    b.controls.paused = true;  // left over from an earlier run: a new run starts unpaused
    bool clicked = false;
    std::size_t writesAtClick = 0;
    std::size_t writesWhenHeld = 0;
    b.bench.clock.onPump([&] {
        if (b.view.pausedShown && writesWhenHeld == 0) {
            writesWhenHeld = b.testSetWrites().size();
            EXPECT_EQ(b.view.statuses.back(), 3);
            b.runner.PauseClicked();  // Resume
            EXPECT_EQ(b.view.statuses.back(), shell::kStatusRunning);
            return;
        }
        if (clicked)
            return;
        const std::vector<std::string> writes = b.testSetWrites();
        if (!writes.empty() && writes.back() == "pl13:inst:reboot") {
            clicked = true;
            writesAtClick = writes.size();
            b.runner.PauseClicked();
            EXPECT_EQ(b.view.caption, "Pausing...");
            EXPECT_EQ(b.view.statuses.back(), 5);
            EXPECT_FALSE(b.view.pausedShown);
        }
    });
    b.run({0});
    ASSERT_TRUE(clicked);
    ASSERT_GT(writesWhenHeld, writesAtClick);  // the run went on to its next result point
    EXPECT_EQ(b.testSetWrites()[writesWhenHeld - 1], "cal:cpow?");
    EXPECT_FALSE(b.view.pausedShown);
    EXPECT_EQ(b.view.caption, "Done with test.");
}

// Stop On Failure acknowledges each failure as it holds for it: a run with one failing point
// holds once, not at every result after it.
TEST(Opt003Runner, StopOnFailureHoldsOncePerFailure)
{
    Opt003Bench b;
    // The 1000 MHz factor's first reading is far off: that factor fails its limits.
    b.bench.bench.setFault(testing_support::kTestSetAddress,
                           {.kind = sim::FaultKind::GivenReply, .header = "fetch:dap?", .nth = 13, .times = 1, .text = "0,30"});
    b.controls.stopOnFailure = true;
    int holds = 0;
    b.bench.clock.onPump([&] {
        if (b.view.pausedShown) {
            ++holds;
            b.runner.PauseClicked();  // Resume
        }
    });
    b.run({1});
    EXPECT_EQ(b.failingLines().size(), 1u) << testing::PrintToString(b.failingLines());
    EXPECT_EQ(holds, 1);
    EXPECT_FALSE(b.handler.FailureFlag());
}

// A table that cannot be read runs no point: the report keeps, under the test's title, which
// file and line and why, after the message is closed, and the summary counts it.
TEST(Opt003Runner, UnreadableTableCountsAsAFailure)
{
    struct Case {
        const char* name;
        std::optional<std::string> table;  // nothing: no file
        const char* block;
        const char* why;
        const char* notRun;
    };
    const Case cases[] = {
        {"a letter in a frequency", "Fast Detector Power Accuracy,,,\r\n450,-5,-0.2,0.2\r\n96O,-5,-0.2,0.2\r\n",
         "Fast Detector Power Accuracy", "opt003fdpower.csv, line 3: field 1 (\"96O\") must be a number.",
         "opt003fdpower.csv, line 3"},
        {"three fields", "Fast Detector Power Accuracy,,,\r\n450,-5,-0.2\r\n", "Fast Detector Power Accuracy",
         "opt003fdpower.csv, line 2: a point needs 4 fields (frequency, expected power, lower limit, upper limit), "
         "this line has 3.",
         "opt003fdpower.csv, line 2"},
        {"a limit no number", "Fast Detector Power Accuracy,,,\r\n450,-5,low,0.2\r\n", "Fast Detector Power Accuracy",
         "opt003fdpower.csv, line 2: field 3 (\"low\") must be a number or empty.", "opt003fdpower.csv, line 2"},
        {"no table", std::nullopt, "opt003fdpower.csv", "opt003fdpower.csv cannot be opened.",
         "Table opt003fdpower.csv unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder folder;
        std::filesystem::create_directories(folder.path() / "Scripts");
        if (c.table)
            folder.write("Scripts/opt003fdpower.csv", *c.table);
        Opt003Bench b;
        b.context.programFolder = folder.path();
        b.run({3});
        ASSERT_EQ(b.failingLines().size(), 1u);
        EXPECT_EQ(b.failingLines()[0].rfind(c.notRun, 0), 0u);
        EXPECT_EQ(b.failingLines()[0].substr(55, 10), "Not run   ");
        EXPECT_NE(b.resultLines.report().find(std::string("\r\n") + c.block + "\r\n\r\n" + c.why + "\r\n" +
                                              b.failingLines()[0] + "\r\n"),
                  std::string::npos)
            << b.resultLines.report();
        EXPECT_NE(b.resultLines.report().find("Summary: 1 measurements made, 1 failures."), std::string::npos);
        ASSERT_EQ(b.bench.prompter.shown().size(), 2u);  // the instructions, then the table
        EXPECT_NE(b.bench.prompter.shown()[1].prompt.text.find((folder.path() / "Scripts").string() + "/" + c.why),
                  std::string::npos)
            << b.bench.prompter.shown()[1].prompt.text;
    }
}

TEST(Opt003Runner, ResumeLetsTheHeldRunGoOn)
{
    Opt003Bench b;
    b.bench.bench.signalModel().truth().setLoopbackGainCurve({.level = 10});
    b.controls.stopOnFailure = true;
    int held = 0;
    b.bench.clock.onPump([&] {
        if (b.controls.paused && ++held % 3 == 0)
            b.runner.PauseClicked();
    });
    b.run({1});
    EXPECT_EQ(b.failingLines().size(), 9u);
    EXPECT_GE(held, 9 * 3);
    EXPECT_EQ(b.view.caption, "Done with test.");
}

TEST(Opt003Runner, LoopRunsPassesUntilSwitchedOffAndSavesEach)
{
    Opt003Bench b;
    b.controls.loop = true;
    b.controls.saveAll = true;
    b.controls.printAll = true;
    b.bench.clock.onPump([&] {
        if (b.view.loopPasses.size() == 2 && b.controls.loop) {
            b.controls.loop = false;
            b.runner.LoopSwitchedOff();
        }
    });
    b.run({1, 2});
    EXPECT_EQ(b.view.loopPasses, (std::vector<int>{1, 2}));
    // Once the loop is switched off the counts are the pass's own, not the loop's.
    EXPECT_EQ(b.view.shownMeasurements, 36);
    EXPECT_EQ(b.view.shownFailures, 0);
    EXPECT_EQ(b.bench.prompter.shown().size(), 1u);  // the sensor instructions come once
    ASSERT_EQ(b.view.saved.size(), 2u);
    EXPECT_EQ(b.view.prints, 2);
    for (const std::string& report : b.view.saved) {
        EXPECT_EQ(report.find("T530 FIELD UPGRADE"), report.rfind("T530 FIELD UPGRADE"));
        EXPECT_NE(report.find("Summary: 36 measurements made, 0 failures."), std::string::npos);
    }
    const std::vector<std::string> writes = b.testSetWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "fetch:dap?"), 2 * (27 + 2 * 27));
    EXPECT_TRUE(b.bench.rejected().empty());
}

TEST(Opt003Runner, ShowsTheLastLinesThatFit)
{
    Opt003Bench b;
    b.view.fit = 10;  // a result box 2550 twips high
    bool checked = false;
    b.bench.clock.onPump([&] {
        const std::vector<std::string>& lines = b.resultLines.lines();
        if (checked || lines.size() < 25)
            return;
        const std::size_t first = lines.size() - 11;
        std::string expected;
        for (std::size_t i = first; i < lines.size(); ++i)
            expected += (i > first ? "\r\n" : "") + lines[i];
        EXPECT_EQ(b.view.shown, expected);
        checked = true;
    });
    b.run({1});
    EXPECT_TRUE(checked);
}

TEST(Opt003Runner, OpeningOffersTheSwitchAndEndsWithoutOption003)
{
    sim::T530Config config = testing_support::opt003TestSet();
    config.activeTestApplication = "K3101A";
    Opt003Bench b(config);
    b.bench.prompter.queue(platform::Answer::Yes);
    b.runner.OpenWindow();
    EXPECT_EQ(b.testSet->activeTestApplication().model, "K3103B");
    EXPECT_EQ(b.bench.prompter.shown().front().prompt.text,
              "The Test Set needs to have the test application set to CDMA/2000.\n\n   Is it ok to SWITCH now?");
    EXPECT_EQ(b.view.statuses.back(), 2);

    sim::T530Config noOption = testing_support::opt003TestSet();
    noOption.options = "002 RF Source 2";
    Opt003Bench without(noOption);
    EXPECT_THROW(without.runner.OpenWindow(), platform::ProgramEnd);
    EXPECT_EQ(without.bench.prompter.lastText(),
              "The Test Set needs to have Option 003 Omniloop installed. Program will end.");
}

// A demonstration bench at a time scale of 0.02, the program's waits at its pace: the opening with
// its application switch (a reboot and the prescribed 200 s) takes seconds.
TEST(Opt003Runner, OpeningWithItsSwitchKeepsTheBenchsPace)
{
    sim::T530Config config = testing_support::opt003TestSet();
    config.activeTestApplication = "K3101A";
    Opt003Bench b(config, 0.02);
    b.bench.prompter.queue(platform::Answer::Yes);
    const std::int64_t start = b.bench.clock.nowMs();
    b.runner.OpenWindow();
    EXPECT_EQ(b.testSet->activeTestApplication().model, "K3103B");
    EXPECT_LT(b.bench.clock.nowMs() - start, 10000);
    EXPECT_TRUE(std::find(b.bench.clock.waits().begin(), b.bench.clock.waits().end(), 200000) != b.bench.clock.waits().end());
    EXPECT_TRUE(b.bench.rejected().empty());
}

// Run Test in another application than CDMA 2000 offers the switch, as the opening does: the tests
// would otherwise measure nothing they should. The engineer may still quit, or go on as before.
TEST(Opt003Runner, RunTestInAnotherApplicationOffersTheSwitch)
{
    struct Case {
        const char* name;
        std::vector<platform::Answer> answers;
        const char* activeAfter;
        bool programEnds;
        bool ran;
    };
    using platform::Answer;
    for (const Case& c : {Case{"switched", {Answer::Yes}, "K3103B", false, true},
                          Case{"goes on", {Answer::No, Answer::No}, "K3101A", false, true},
                          Case{"quits", {Answer::No, Answer::Yes}, "K3101A", true, false}}) {
        SCOPED_TRACE(c.name);
        sim::T530Config config = testing_support::opt003TestSet();
        config.activeTestApplication = "K3101A";
        Opt003Bench b(config);
        for (Answer answer : c.answers)
            b.bench.prompter.queue(answer);
        b.controls.selected = {};
        b.controls.selected[1] = true;
        if (c.programEnds) {
            EXPECT_THROW(b.runner.RunTest(), platform::ProgramEnd);
        } else {
            b.runner.RunTest();
        }
        EXPECT_EQ(b.bench.prompter.shown().front().prompt.text,
                  "The Test Set needs to have the test application set to CDMA/2000.\n\n   Is it ok to SWITCH now?");
        if (c.answers.size() > 1) {
            EXPECT_EQ(b.bench.prompter.shown()[1].prompt.text, "Do you wish to quit?");
        }
        EXPECT_EQ(b.testSet->activeTestApplication().model, c.activeAfter);
        EXPECT_EQ(b.measurementLines().empty(), !c.ran);
        // Gone on in the GSM application, which knows none of the CDMA 2000 measurements: every
        // line fails, and the test set refused the commands.
        const bool wrongApplication = std::string(c.activeAfter) != "K3103B";
        EXPECT_EQ(b.failingLines().size(), wrongApplication ? b.measurementLines().size() : 0u);
        EXPECT_EQ(b.bench.rejected().empty(), !wrongApplication || !c.ran);
    }
}

// The run's end offers back the application the window found when it opened, before its own switch
// to CDMA 2000: the test set leaves Option 003 as it came.
TEST(Opt003Runner, TheEndOffersBackTheApplicationTheWindowFound)
{
    sim::T530Config config = testing_support::opt003TestSet();
    config.activeTestApplication = "K3101A";
    Opt003Bench b(config);
    b.runner.OpenWindow();  // "Is it ok to SWITCH now?": Yes
    ASSERT_EQ(b.testSet->activeTestApplication().model, "K3103B");
    b.bench.prompter.forget();
    b.run({1, 9});
    EXPECT_EQ(b.bench.prompter.lastText(),
              "The run has left the test set in the WCDMA Mobile Test application; it ran the GSM Mobile Test "
              "application when Option 003 began.\n\nSwitch it back now? The test set restarts, which takes about 3 "
              "minutes.");
    EXPECT_EQ(b.testSet->activeTestApplication().model, "K3101A");
    EXPECT_NE(std::find(b.view.captions.begin(), b.view.captions.end(),
                        "Switching the test application back to GSM Mobile Test..."),
              b.view.captions.end())
        << testing::PrintToString(b.view.captions);
    // The switch to WCDMA for its test shows while it lasts; the run shows as running again after.
    const auto toWcdma = std::find(b.view.events.begin(), b.view.events.end(),
                                   "caption Switching the test application to WCDMA Mobile Test...");
    ASSERT_GE(std::distance(toWcdma, b.view.events.end()), 3) << testing::PrintToString(b.view.events);
    EXPECT_EQ(*(toWcdma + 1), "status " + std::to_string(shell::kStatusCaptionBlack));
    EXPECT_EQ(*(toWcdma + 2), "status " + std::to_string(shell::kStatusRunning));
    EXPECT_EQ(b.view.caption, "Done with test. Active test application: GSM Mobile Test");
    EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
}

// The offer of the application the window found comes once after each switch: declined at the end
// of a run, it is not made again by a later run that switched nothing, nor when the window is left;
// a run that switches again offers again. Each declined offer leaves the run's end saying where
// the test set was left.
TEST(Opt003Runner, TheOfferToSwitchBackComesOnceAfterEachSwitch)
{
    sim::T530Config config = testing_support::opt003TestSet();
    config.activeTestApplication = "K3101A";
    Opt003Bench b(config);
    b.runner.OpenWindow();  // "Is it ok to SWITCH now?": Yes
    b.bench.prompter.forget();
    const std::string unsaved = "The report was not saved.";  // as the selector says it
    b.bench.prompter.queue(platform::Answer::No);
    b.run({1});
    ASSERT_EQ(b.bench.prompter.shown().size(), 1u);
    EXPECT_EQ(b.bench.prompter.lastText().rfind("The run has left the test set in the CDMA 2000 Mobile Test "
                                                "application; it ran the GSM Mobile Test application",
                                                0),
              0u);
    EXPECT_EQ(b.flags.RunEnds.back().note,
              "The test set was left in the CDMA 2000 Mobile Test application. The report was not saved.");
    // The window's status says it after its caption, which does not.
    EXPECT_EQ(b.view.caption, "Done with test.");
    EXPECT_EQ(b.view.runEnds.back()->note, "The test set was left in the CDMA 2000 Mobile Test application. The "
                                           "report is not saved (File > Save Current Results).");

    b.run({1});
    b.runner.LeaveWindow();
    EXPECT_EQ(b.bench.prompter.shown().size(), 1u);
    ASSERT_EQ(b.flags.RunEnds.size(), 2u);
    EXPECT_EQ(b.flags.RunEnds[1].note, unsaved);

    b.bench.prompter.queue(platform::Answer::No);
    b.run({1, 9});
    b.runner.LeaveWindow();
    ASSERT_EQ(b.bench.prompter.shown().size(), 2u);
    EXPECT_EQ(
        b.bench.prompter.lastText().rfind("The run has left the test set in the WCDMA Mobile Test application", 0), 0u);
    ASSERT_EQ(b.flags.RunEnds.size(), 3u);
    EXPECT_EQ(b.flags.RunEnds[2].note, "The test set was left in the WCDMA Mobile Test application. " + unsaved);
    // Here the caption names the application: the status line need not say it twice.
    EXPECT_EQ(b.view.caption, "Done with test. Active test application: WCDMA Mobile Test");
    ASSERT_TRUE(b.view.runEnds.back().has_value());
    EXPECT_EQ(b.view.runEnds.back()->note, "The report is not saved (File > Save Current Results).");
    EXPECT_EQ(b.testSet->activeTestApplication().model, "K3104A");
    EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
}

// A switch back that fails (the test set refuses the selection) is told, and not offered again when
// the window is left; the run's end says which application the test set stayed in.
TEST(Opt003Runner, AFailedSwitchBackIsNotOfferedAgain)
{
    Opt003Bench b;
    b.bench.bench.setFault(testing_support::kTestSetAddress, {.kind = sim::FaultKind::GivenReply,
                                                              .header = "PL13:STAT:MISC:STAT:SEL:TA?",
                                                              .nth = 2,
                                                              .text = "1"});
    b.run({9});  // the offer of CDMA 2000 back: Yes
    b.runner.LeaveWindow();
    EXPECT_EQ(b.bench.promptTexts(),
              (std::vector<std::string>{"Notification: The run has left the test set in the WCDMA Mobile Test "
                                        "application; it ran the CDMA 2000 Mobile Test application when Option 003 "
                                        "began.\n\nSwitch it back now? The test set restarts, which takes about 3 "
                                        "minutes.",
                                        "Linkwright: New Test Application did not switch correctly."}));
    EXPECT_EQ(b.testSet->activeTestApplication().model, "K3104A");
    ASSERT_EQ(b.flags.RunEnds.size(), 1u);
    EXPECT_EQ(b.flags.RunEnds[0].note, "The test set was left in the WCDMA Mobile Test application. The report was not "
                                       "saved.");
    EXPECT_EQ(b.view.caption, "Done with test. Active test application: WCDMA Mobile Test");
}

// Run Test's switch to CDMA 2000 left while the test set restarts: the run ends there, aborted,
// and the selector's line says the test set is restarting (the window's caption says it already).
TEST(Opt003Runner, RunTestsSwitchLeftEndsTheRunAborted)
{
    sim::T530Config config = testing_support::opt003TestSet();
    config.activeTestApplication = "K3101A";
    Opt003Bench b(config);
    b.run({});  // an earlier run, which passed
    b.bench.clock.onPump([&] {
        if (b.view.waitingForTestSet)
            b.runner.AbortClicked();
    });
    b.runner.RunTest();  // "Is it ok to SWITCH now?": Yes
    EXPECT_TRUE(b.runner.testSetRestarting());
    EXPECT_EQ(b.view.caption, "Test stopped. The test set is restarting with CDMA 2000 Mobile Test.");
    const platform::RunEnd end{"Option 003 verification", "ABORTED", {}, {},
                               "The test set is restarting with CDMA 2000 Mobile Test."};
    ASSERT_EQ(b.flags.RunEnds.size(), 2u);
    EXPECT_EQ(b.flags.RunEnds[0].verdict, "PASS");
    EXPECT_EQ(b.flags.RunEnds[1], end);
    // The earlier run's end went from the status line when Run Test was pressed.
    ASSERT_GE(b.view.runEnds.size(), 2u);
    EXPECT_EQ(b.view.runEnds[b.view.runEnds.size() - 2], std::nullopt);
    EXPECT_EQ(b.view.runEnds.back(), (platform::RunEnd{"Option 003 verification", "ABORTED"}));
}

// Abort while the run holds between two passes of a loop: the pass before it was complete, but the
// run was cut short and never reads as passed.
TEST(Opt003Runner, AbortBetweenLoopedPassesEndsTheRunAborted)
{
    Opt003Bench b;
    b.controls.loop = true;
    b.bench.clock.onPump([&] {
        const std::vector<std::int64_t>& waits = b.bench.clock.waits();
        if (!b.controls.paused && !waits.empty() && waits.back() == 2000)
            b.runner.PauseClicked();
        else if (b.view.pausedShown)
            b.runner.AbortClicked();
    });
    b.run({});
    EXPECT_EQ(b.view.loopPasses, std::vector<int>{1});
    EXPECT_EQ(b.view.statuses.back(), shell::kStatusStopped);
    EXPECT_EQ(b.flags.RunEnds, (std::vector<platform::RunEnd>{{"Option 003 verification", "ABORTED", {}, {},
                                                                "The report was not saved."}}));
}

TEST(Opt003Runner, RunTestAsksToQuitWhenTheOptionIsMissing)
{
    sim::T530Config noOption = testing_support::opt003TestSet();
    noOption.options = "002 RF Source 2";
    Opt003Bench b(noOption);
    b.bench.prompter.queue(platform::Answer::No);
    b.controls.selected = {};
    b.runner.RunTest();
    EXPECT_EQ(b.bench.prompter.shown().front().prompt.text,
              "The Test Set needs to have Option 003 Omniloop installed.\n\nDo you wish to quit?");
    EXPECT_EQ(b.view.caption, "Done with test.");
    Opt003Bench quitting(noOption);
    quitting.bench.prompter.queue(platform::Answer::Yes);
    EXPECT_THROW(quitting.runner.RunTest(), platform::ProgramEnd);
    // The question came with the window showing the run under way.
    ASSERT_FALSE(quitting.view.statuses.empty());
    EXPECT_EQ(quitting.view.statuses.front(), shell::kStatusRunning);
}

// Run Test looks for the instruments again: a meter that has left the bus since the window
// opened ends the program before anything is measured.
TEST(Opt003Runner, RunTestEndsTheProgramWhenAnInstrumentHasGone)
{
    Opt003Bench b;
    b.bench.bench.setFault(testing_support::kPowerMeterAddress, {.kind = sim::FaultKind::Gone, .header = "*IDN?"});
    b.controls.selected = {};
    b.controls.selected[1] = true;
    EXPECT_THROW(b.runner.RunTest(), platform::ProgramEnd);
    EXPECT_TRUE(b.measurementLines().empty());
}

}  // namespace
