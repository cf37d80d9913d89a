#include "platform/program_end.h"
#include "recording_wait_display.h"
#include "shell/ta_switch.h"
#include "test_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace {

using namespace testing_support;

class TASwitch : public testing::Test {
protected:
    // Check runs first and its traffic is then cleared, so dialogue() returns only what the test
    // itself caused.
    void SetUp() override
    {
        testSet = &t.addStandardBench(4);
        t.gpib.Check();
        t.bench.transcript().clear();
    }

    // The test set's writes without the "syst:err?" and "*cls" that follow every query.
    std::vector<std::string> dialogue() const
    {
        std::vector<std::string> lines;
        for (const std::string& w : t.writes(kTestSetAddress)) {
            if (w != "syst:err?" && w != "*cls")
                lines.push_back(w);
        }
        return lines;
    }

    TestBench t;
    sim::T530* testSet = nullptr;
    shell::clsTA_Switch taSwitch{t.gpib, t.prompter};
};

TEST_F(TASwitch, ActiveApplicationNeedsOnlyTheModelQuery)
{
    // This application is already active, so the switch succeeds without selection, reboot or
    // wait.
    EXPECT_TRUE(taSwitch.TA_switch("K3101A"));
    EXPECT_EQ(dialogue(), (std::vector<std::string>{"syst:curr:ta:mod?"}));
    EXPECT_TRUE(t.clock.waits().empty());
}

TEST_F(TASwitch, SelectsRebootsWaitsAndChecks)
{
    EXPECT_TRUE(taSwitch.TA_switch("K3103B"));
    // The revision reply supplies the folder A_07_20 in the release file's path, so that query has
    // to come before the selection. The model query after the reboot confirms the switch.
    EXPECT_EQ(dialogue(), (std::vector<std::string>{
                              "syst:curr:ta:mod?",
                              "SYST:APPL:CAT:REV? 'CDMA 2000 Mobile Test'",
                              "PL13:STAT:MISC:STAT:SEL:TA? '/ide0/TAS/K3103B/A_07_20/RELEASE.CFG'",
                              "pl13:inst:reboot",
                              "syst:curr:ta:mod?",
                              // The record follows the test set: what the windows and reports show.
                              "syst:curr:ta:mod?",
                              "syst:appl:curr:rev?",
                              "SYST:APPL:CAT:REV? 'CDMA 2000 Mobile Test'",
                          }));
    EXPECT_EQ(t.clock.waits(), (std::vector<std::int64_t>{200000}));
    EXPECT_EQ(testSet->activeTestApplication().model, "K3103B");
    EXPECT_EQ(t.record.TAModel, "K3103");
    EXPECT_EQ(t.record.TADescription, "CDMA 2000 Mobile Test");
    EXPECT_EQ(t.record.TARevNumber, "07.20");
    EXPECT_TRUE(t.record.TAInfoRead);
    EXPECT_TRUE(t.prompter.shown().empty());
}

// Abort or the close box during the restart ends the wait at once; the test set restarts on its
// own, and until it is seen back the record knows no application.
TEST_F(TASwitch, TheRestartsWaitCanBeLeftAtOnce)
{
    // The hook runs while the clock waits and leaves the wait at once, which reaches the caller as
    // a WaitLeft exception.
    t.clock.onPump([this] { t.clock.leaveWait(); });
    EXPECT_THROW(taSwitch.TA_switch("K3103B"), platform::WaitLeft);
    EXPECT_LT(t.clock.nowMs(), 1000);
    // Nothing is sent after the reboot command, and the record has already lost the old
    // application.
    EXPECT_EQ(dialogue().back(), "pl13:inst:reboot");
    EXPECT_EQ(t.record.TAModel, "");
    EXPECT_FALSE(t.record.TAInfoRead);
    t.clock.onPump({});
    // Moves past the restart time, after which the test set answers with the new model although
    // the switch was abandoned.
    t.clock.advance(shell::clsTA_Switch::kRebootWaitMs);
    EXPECT_EQ(taSwitch.ActiveModel(), "K3103B");
    EXPECT_TRUE(t.rejected().empty());
}

// The restart shows what it waits for and how long; Quit during it ends the program there.
TEST_F(TASwitch, RestartShowsItsPurposeAndQuitEndsIt)
{
    RecordingWaitDisplay display;
    t.clock.showWaitsOn(&display);
    EXPECT_TRUE(taSwitch.TA_switch("K3103B"));
    using Wait = RecordingWaitDisplay::Wait;
    EXPECT_EQ(display.shown, (std::vector<Wait>{{"The test set is restarting with CDMA 2000 Mobile Test", 200000}}));
    EXPECT_EQ(display.open, 0);

    // The end is requested as the second wait opens, so this switch leaves with ProgramEnd instead
    // of a result.
    display.onStart = [this] { t.clock.requestEnd(0); };
    EXPECT_THROW(taSwitch.TA_switch("K3101A"), platform::ProgramEnd);
    EXPECT_EQ(display.shown.back(), (Wait{"The test set is restarting with GSM Mobile Test", 200000}));
    // The wait display is closed even when an exception ends the wait.
    EXPECT_EQ(display.open, 0);
    EXPECT_TRUE(t.rejected().empty());
}

TEST_F(TASwitch, RefusedSelectionDoesNotReboot)
{
    EXPECT_FALSE(taSwitch.TA_switch("K3102A"));  // not installed: empty catalogue reply
    ASSERT_EQ(t.prompter.shown().size(), 1u);
    EXPECT_EQ(t.prompter.shown()[0].prompt.title, "Linkwright");
    EXPECT_EQ(t.prompter.shown()[0].prompt.text, "New Test Application did not switch correctly.");
    EXPECT_EQ(testSet->reboots(), 0);
}

// A test set that takes longer than the prescribed wait is asked until it is back, the wait shown
// with the time left; one still not back by then leaves the engineer to wait longer or stop.
TEST(TASwitchSlowTestSet, IsAskedUntilBackAndTheEngineerChoosesToWaitLonger)
{
    struct Case {
        const char* name;
        std::int64_t rebootMs;
        std::vector<platform::Answer> answers;  // to "wait longer?", in turn
        bool switched;
    };
    const Case cases[] = {
        {"back 30 s late", 230000, {}, true},
        {"back within the wait longer", 350000, {platform::Answer::Yes}, true},
        {"back after twice longer", 450000, {platform::Answer::Yes, platform::Answer::Yes}, true},
        {"the engineer stops waiting", 350000, {platform::Answer::No}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::T530Config slow = t530Config(4);
        slow.rebootMs = c.rebootMs;
        TestBench b;
        b.addPowerMeter();
        sim::T530& testSet = b.addTestSet(slow);
        b.gpib.Check();
        RecordingWaitDisplay display;
        b.clock.showWaitsOn(&display);
        for (platform::Answer answer : c.answers)
            b.prompter.queue(answer);
        shell::clsTA_Switch slowSwitch(b.gpib, b.prompter);
        const std::int64_t start = b.clock.nowMs();

        EXPECT_EQ(slowSwitch.TA_switch("K3103B"), c.switched);
        std::vector<std::string> told(c.answers.size(),
                                      "Question: The test set has not come back with the CDMA 2000 Mobile Test "
                                      "application 5 minutes after its restart began.\r\n\r\nWait 100 s more for "
                                      "it? (No: stop waiting; the application is not switched.)");
        if (!c.switched)
            told.push_back("Linkwright: New Test Application did not switch correctly.");
        EXPECT_EQ(b.promptTexts(), told);  // no failed reading of a test set that is restarting
        ASSERT_GE(display.shown.size(), 2u);
        EXPECT_EQ(display.shown[0], (RecordingWaitDisplay::Wait{"The test set is restarting with CDMA 2000 Mobile Test",
                                                                shell::clsTA_Switch::kRebootWaitMs}));
        EXPECT_EQ(display.shown[1].purpose, "The test set is still restarting with CDMA 2000 Mobile Test");
        EXPECT_GT(display.shown[1].totalMs, shell::clsTA_Switch::kLateRestartMs - 1000);
        EXPECT_LE(display.shown[1].totalMs, shell::clsTA_Switch::kLateRestartMs);
        // The late wait again for each "wait longer".
        EXPECT_EQ(display.shown.size(), 2 + std::count(c.answers.begin(), c.answers.end(), platform::Answer::Yes));
        EXPECT_EQ(display.open, 0);
        if (c.switched) {
            // Seen back at the first ask after it came up, and the record follows it.
            EXPECT_GE(b.clock.nowMs() - start, c.rebootMs);
            EXPECT_LT(b.clock.nowMs() - start, c.rebootMs + instrument::clsGPIB::kAskAgainMs + 1000);
            EXPECT_EQ(b.record.TAModel, "K3103");
            EXPECT_TRUE(b.record.TAInfoRead);
        } else {
            EXPECT_EQ(b.record.TAModel, "");  // not seen back: no application the windows could show
            EXPECT_FALSE(b.record.TAInfoRead);
        }
        EXPECT_EQ(testSet.reboots(), 1);
        EXPECT_TRUE(b.rejected().empty());
    }
}

// Abort or the close box while the late test set is asked for leaves the wait at once; a call to it
// then waits for the rest of the time it was asked for, so nothing is sent to it before.
TEST(TASwitchSlowTestSet, TheLateWaitCanBeLeftAndTheNextCallWaitsForTheRest)
{
    sim::T530Config slow = t530Config(4);
    slow.rebootMs = 250000;
    TestBench b;
    b.addPowerMeter();
    b.addTestSet(slow);
    b.gpib.Check();
    shell::clsTA_Switch slowSwitch(b.gpib, b.prompter);
    const std::int64_t start = b.clock.nowMs();
    std::tm began = b.localTimeOnTheClock();
    b.clock.onPump([&] {
        if (b.clock.nowMs() - start > shell::clsTA_Switch::kRebootWaitMs)
            b.clock.leaveWait();
    });
    EXPECT_THROW(slowSwitch.TA_switch("K3103B"), platform::WaitLeft);
    EXPECT_LT(b.clock.nowMs() - start, shell::clsTA_Switch::kRebootWaitMs + instrument::clsGPIB::kAskAgainMs + 1000);
    b.clock.onPump({});
    // The selector tells the restart by the time it began, not when the late wait was left.
    const std::optional<instrument::clsGPIB::Restarting> restart = b.gpib.RestartUnderWay(instrument::kTestSet);
    ASSERT_TRUE(restart);
    std::tm since = restart->since;
    EXPECT_NEAR(std::difftime(std::mktime(&since), std::mktime(&began)), 0.0, 5.0);
    EXPECT_EQ(slowSwitch.ActiveModel(), "K3103B");
    EXPECT_GE(b.clock.nowMs() - start, shell::clsTA_Switch::kRebootWaitMs + shell::clsTA_Switch::kLateRestartMs);
    EXPECT_TRUE(b.prompter.shown().empty());
    EXPECT_TRUE(b.rejected().empty());
}

TEST_F(TASwitch, RevisionFolderOfTheInstalledApplication)
{
    EXPECT_EQ(taSwitch.GetTARev("CDMA 2000 Mobile Test"), "A_07_20");
    // Only the first of several revisions counts: the quotes go, and the dots become underscores.
    EXPECT_EQ(shell::RevisionFolder("\"B.12.05,A.11.00\""), "B_12_05");
    // A model is found with or without its suffix letter, but lower case finds nothing and gives
    // an empty description.
    EXPECT_EQ(taSwitch.TA_App_Desc("K3109"), "Fast Switch Test App");
    EXPECT_EQ(taSwitch.TA_App_Desc("K3103B"), "CDMA 2000 Mobile Test");
    EXPECT_EQ(taSwitch.TA_App_Desc("k3103"), "");
}

}  // namespace
