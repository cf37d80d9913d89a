/*
 * Checks the controller behind the selector window: which task windows and companion programs its
 * boxes start, which selections it refuses, and what the selector shows before, during and after.
 * The Selector fixture wires the controller to a simulated bench, a scripted prompter, a recording
 * view and a fake process starter. Task callbacks and companion starts write into one list, ran,
 * so a test compares a single list to know what was opened. A test provides its tasks, calls
 * start(), queues any answer before the step that asks for it, clicks boxes and then begins
 * testing. Refused selections and accepted ones are tables run through BeginRefusal and
 * BeginOrder.
 */
#include "case_name.h"
#include "shell/choices_controller.h"
#include "shell/instrument_summary.h"
#include "shell/ta_switch.h"
#include "test_bench.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_support;
using shell::ChoiceBox;
using shell::Task;
using B = ChoiceBox;

// Stands in for the window by storing what the controller sends. Most setters keep just the latest
// value; status states and register captions are appended, because some are shown briefly and
// replaced before the call under test returns.
struct FakeView : shell::SelectorView {
    // The enumerator is the array index here and in enableBox, so box values have to stay below
    // kChoiceBoxCount.
    void showBox(ChoiceBox box, int value) override { boxes[static_cast<std::size_t>(box)] = value; }
    void enableBox(ChoiceBox box, bool on) override { enabled[static_cast<std::size_t>(box)] = on; }
    void showSummary(const std::string& text) override { summary = text; }
    void showVersion(const std::string& text) override { version = text; }
    void setStatusCaption(const std::string& caption) override { statusCaption = caption; }
    void setStatusState(long state) override { statusStates.push_back(state); }
    void setRegisterCaption(const std::string& caption) override { registerCaptions.push_back(caption); }
    void setRegisterRed(bool red) override { registerRed = red; }
    void showRunEnds(const std::string& text) override { runEnds = text; }
    void showWindow() override { visible = true; }
    void hideWindow() override { visible = false; }
    bool windowVisible() const override { return visible; }
    void openHelp() override { ++helpOpened; }
    void openAbout() override { ++aboutOpened; }
    void quitProgram() override { quit = true; }

    bool isEnabled(ChoiceBox box) const { return enabled[static_cast<std::size_t>(box)]; }

    std::array<int, shell::kChoiceBoxCount> boxes{};
    std::array<bool, shell::kChoiceBoxCount> enabled{};
    std::string summary, version, statusCaption, runEnds;
    // Kept in the order shown: start-up is expected to begin with 4 and end with 1, and a bus
    // search to pass through 7 on its way back to 1.
    std::vector<long> statusStates;
    std::vector<std::string> registerCaptions;
    bool registerRed = false;
    bool visible = false;
    int helpOpened = 0, aboutOpened = 0;
    bool quit = false;
};

// Starts no process. The attempt is logged before the result is returned, so a failing start is
// recorded as well. log has to be set before start() is called, since it is dereferenced without a
// check; the Selector constructor points it at ran.
struct FakeStarter : platform::ProcessStarter {
    bool start(const std::filesystem::path& program) override
    {
        log->push_back("start " + program.string());
        return succeeds;
    }
    std::vector<std::string>* log = nullptr;
    bool succeeds = true;
};

class Selector : public testing::Test {
protected:
    // The body runs after the controller member has been built, so the bench is filled between
    // construction and Start(). A test can therefore still provide tasks or change the starter
    // before the controller is started.
    Selector()
    {
        t.addStandardBench(4);
        starter.log = &ran;
    }

    // Static because it initialises a member while the fixture is still being built. The fixed
    // paths make the log entries predictable: a Benchproof start is recorded as "start
    // /opt/Benchproof".
    static platform::CompanionSettings installedCompanions()
    {
        platform::CompanionSettings settings;
        settings.windowsInstallPaths = false;
        settings.burstwise = "/opt/Burstwise";
        settings.benchproof = "/opt/Benchproof";
        return settings;
    }

    // Every task opens a window that records itself and, while open, finds the selector hidden.
    void provideAllTasks()
    {
        for (Task task : {Task::PowerMeterVerification, Task::Option003Runner, Task::ControlPanel,
                          Task::CalibrationFileInstaller, Task::ResultsManager, Task::DiagnosticLogin}) {
            // task is captured by value because the callback runs long after this loop variable is
            // gone.
            tasks.provide(task, [this, task] {
                // The suffix turns the selector's visibility into part of the log. A bare title
                // such as "The power meter verification" proves the selector was hidden when the
                // window opened, and a test that expects it would fail on the suffixed text.
                ran.push_back(shell::TaskTitle(task) + (view.visible ? " over the selector" : ""));
            });
        }
    }

    void start()
    {
        controller.Start();
        // Drops whatever start-up prompted, so that shown()[0] and the prompt counts in the tests
        // refer to the test's own steps.
        t.prompter.forget();
    }

    // Goes straight to BoxClicked, in the order given. A click can itself ask a question, as RFIO
    // and Option002 do, so the answer has to be queued before this call.
    void click(std::initializer_list<std::pair<ChoiceBox, int>> clicks)
    {
        for (const auto& [box, value] : clicks)
            controller.BoxClicked(box, value);
    }

    // Starts with every task window present, clicks the boxes and presses Begin Testing.
    void beginWith(const std::vector<std::pair<ChoiceBox, int>>& clicks)
    {
        provideAllTasks();
        start();
        for (const auto& [box, value] : clicks)
            controller.BoxClicked(box, value);
        controller.BeginTesting();
    }

    // The texts of the prompts since the last forget(), oldest first.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const auto& shown : t.prompter.shown())
            texts.push_back(shown.prompt.text);
        return texts;
    }

    // Declaration order matters from here on: tasks is built from t.prompter, and the controller
    // from the members above it. The controller stays last so that it is constructed after them
    // and destroyed before them.
    TestBench t;
    FakeView view;
    shell::TaskHost tasks{t.prompter};
    FakeStarter starter;
    platform::CompanionSettings companions = installedCompanions();
    shell::CalPanelSelection selection;
    // Shared with the task callbacks: a test's task writes RunAborted or RunEnds here, and the
    // controller acts on it once the task returns.
    shell::RunFlags flags;
    std::vector<std::string> ran;
    shell::ChoicesController controller{
        view, {t.gpib, t.record, t.prompter, t.clock, tasks, starter, companions, selection, flags}};
};

// The application is read during start-up, which is how the self test's box gets enabled, yet
// TAInfoRead is false again afterwards.
TEST_F(Selector, StartUpShowsTheTestSetAndEnablesTheSelfTestForARecentApplication)
{
    controller.Start();
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(view.version, "Version: B.04.06");
    EXPECT_EQ(view.statusCaption, "Ready");
    EXPECT_EQ(view.statusStates.front(), 4);
    EXPECT_EQ(view.statusStates.back(), 1);
    // rfind with position 0 can match just at the start, so this tests that the summary begins
    // with the line and leaves what follows open.
    EXPECT_EQ(view.summary.rfind("T530 Wireless Communications Test Set  -   Serial Number:  US44010123\r\n", 0), 0u);
    EXPECT_TRUE(view.isEnabled(B::SelfDiag));
    EXPECT_TRUE(controller.SelfDiagSupported());
    EXPECT_FALSE(t.record.TAInfoRead);  // the next Check reads the application again
    EXPECT_TRUE(t.prompter.shown().empty());
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
}

// Needs a bench of its own, since the revision has to be changed in the configuration before the
// test set is added. The second controller borrows the fixture's tasks, starter and settings,
// while the fixture's own controller is never started here.
TEST_F(Selector, OldApplicationLeavesTheSelfTestDisabled)
{
    TestBench old;
    sim::T530Config config = t530Config(1);
    config.testApplications[0].revision = "A.10.50";
    old.addPowerMeter();
    old.addTestSet(config);
    FakeView oldView;
    shell::ChoicesController oldController(
        oldView, {old.gpib, old.record, old.prompter, old.clock, tasks, starter, companions, selection, flags});
    oldController.Start();
    EXPECT_FALSE(oldView.isEnabled(B::SelfDiag));
    EXPECT_FALSE(oldController.SelfDiagSupported());
}

// The clicks are made in order and the messages are compared in order. stillTicked is the complete
// set expected afterwards, so a box missing from it has to be unticked.
struct RefusalCase {
    const char* name;
    std::vector<std::pair<ChoiceBox, int>> clicks;
    std::vector<std::string> messages;
    std::vector<ChoiceBox> stillTicked;
};

class BeginRefusal : public Selector, public testing::WithParamInterface<RefusalCase> {};

TEST_P(BeginRefusal, ExplainsAndStartsNothing)
{
    beginWith(GetParam().clicks);
    EXPECT_EQ(messages(), GetParam().messages);
    EXPECT_TRUE(ran.empty()) << testing::PrintToString(ran);
    EXPECT_TRUE(view.visible);
    // Walks the whole box table instead of just the expected ones, so a box wrongly left ticked
    // fails the test as much as one wrongly cleared.
    for (const shell::ChoiceBoxText& text : shell::ChoiceBoxTexts()) {
        const bool expected = std::count(GetParam().stillTicked.begin(), GetParam().stillTicked.end(), text.box) > 0;
        EXPECT_EQ(controller.rules().ticked(text.box), expected) << text.name;
    }
    for (const auto& shown : t.prompter.shown())
        EXPECT_EQ(shown.prompt.title, "Linkwright");
}

// Hardware and test boxes go in pairs: clicking Option003Test also leaves Option003 ticked, and
// clicking Edge also leaves EdgeTest ticked. With SrcCal added to Option003Test, one message is
// shown, SrcCal is cleared and the Option 003 pair stays. With EdgeTest instead, both selections
// object, giving two messages and four boxes still ticked. Vector1 ticked and then unticked counts
// as nothing selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, BeginRefusal,
    testing::Values(
        RefusalCase{"LssWithEgprs",
                    {{B::Option003Test, 1}, {B::EdgeTest, 1}},
                    {"Cannot pick any other selection with Option003", "Cannot pick any other selection with EDGE Verify Test"},
                    {B::Option003Test, B::Option003, B::EdgeTest, B::Edge}},
        RefusalCase{"LssWithSourceCal",
                    {{B::Option003Test, 1}, {B::SrcCal, 1}},
                    {"Cannot pick any other selection with Option003"},
                    {B::Option003Test, B::Option003}},
        RefusalCase{"EgprsWithBenchproof",
                    {{B::EdgeTest, 1}, {B::Benchproof, 1}},
                    {"Cannot pick any other selection with EDGE Verify Test"},
                    {B::EdgeTest, B::Edge}},
        RefusalCase{"EgprsHardwareWithPowerMeter",
                    {{B::Edge, 1}, {B::PwrMeterVerify, 1}},
                    {"Cannot pick any other selection with EDGE Verify Test"},
                    {B::EdgeTest, B::Edge}},
        RefusalCase{"NothingTicked", {}, {"Select at least one test, on the right side"}, {}},
        RefusalCase{"OnlyWhatWasDone", {{B::Vector1, 1}, {B::Vector1, 0}}, {"Select at least one test, on the right side"}, {}}),
    testing_support::CaseName());

// ran is compared as a whole, so a task that should have been skipped fails the case if it opens.
struct OrderCase {
    const char* name;
    std::vector<std::pair<ChoiceBox, int>> clicks;
    std::vector<std::string> ran;
};

class BeginOrder : public Selector, public testing::WithParamInterface<OrderCase> {};

// The expected titles carry no "over the selector" suffix, so a match also shows that the selector
// was hidden while the task ran. Afterwards it has to be visible with the main choices cleared.
TEST_P(BeginOrder, RunsTheTasksInTheFixedOrderThenShowsTheSelectorCleared)
{
    beginWith(GetParam().clicks);
    EXPECT_EQ(ran, GetParam().ran);
    EXPECT_TRUE(view.visible);
    for (ChoiceBox box : {B::SrcCal, B::PwrMeterVerify, B::Option003Test, B::Benchproof, B::Edge, B::Option003})
        EXPECT_FALSE(controller.rules().ticked(box));
}

// Each case ends in a single entry, including those with two clicks. SrcCal or Benchproof together
// with PwrMeterVerify opens the power meter verification alone. Atten1 by itself also leads to
// that verification, and Option003 by itself to the Option 003 verification.
INSTANTIATE_TEST_SUITE_P(
    Cases, BeginOrder,
    testing::Values(
        OrderCase{"PowerMeterOnly", {{B::PwrMeterVerify, 1}}, {"The power meter verification"}},
        OrderCase{"SourceCalOnly", {{B::SrcCal, 1}}, {"The source calibration control panel"}},
        OrderCase{"SourceCalWithPowerMeterOpensOnlyThePowerMeterRun",
                  {{B::SrcCal, 1}, {B::PwrMeterVerify, 1}}, {"The power meter verification"}},
        OrderCase{"Benchproof", {{B::Benchproof, 1}}, {"start /opt/Benchproof"}},
        OrderCase{"BenchproofWaitsForNoPowerMeterRun", {{B::Benchproof, 1}, {B::PwrMeterVerify, 1}},
                  {"The power meter verification"}},
        OrderCase{"Option003HardwareTicksItsTest", {{B::Option003, 1}}, {"The Option 003 verification"}},
        OrderCase{"Egprs", {{B::EdgeTest, 1}}, {"start /opt/Burstwise"}},
        OrderCase{"ModuleReplacedRunsThePowerMeterRun", {{B::Atten1, 1}}, {"The power meter verification"}}),
    testing_support::CaseName());

// The task callback sets the flag as an aborted run would and logs nothing, so "unloaded" as the
// sole entry comes from the unload callback. The flag has to be cleared, or it would still say
// aborted when the next run begins.
TEST_F(Selector, AbortedPowerMeterRunIsUnloadedAndTheFlagCleared)
{
    tasks.provide(Task::PowerMeterVerification, [this] { flags.RunAborted = true; });
    tasks.provideUnload(Task::PowerMeterVerification, [this] { ran.push_back("unloaded"); });
    start();
    click({{B::PwrMeterVerify, 1}});
    controller.BeginTesting();
    EXPECT_EQ(ran, (std::vector<std::string>{"unloaded"}));
    EXPECT_FALSE(flags.RunAborted);
}

// What the runs ended with is on the selector when it comes back, one line a run, until the next
// "Begin Testing" starts others.
TEST_F(Selector, ShowsHowTheRunsEndedUntilTheNextOnesStart)
{
    // The first entry has a record and a note but no report, so its line reads title, result,
    // note, "Record: /data/a.json." The second has a report and nullopt for the record, which
    // becomes "No record was kept." The check inside the callback shows that adding entries does
    // not reach the view until the task has returned.
    tasks.provide(Task::ControlPanel, [this] {
        flags.RunEnds.push_back({"Calibration of RF Source 1, RF IN/OUT", "PASS", {}, "/data/a.json",
                                 "The new factors were not stored."});
        flags.RunEnds.push_back({"Verification of RF Source 1, RF IN/OUT", "FAIL", "/data/US1.txt", std::nullopt});
        EXPECT_EQ(view.runEnds, "");
    });
    start();
    click({{B::SrcCal, 1}});
    controller.BeginTesting();
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(view.runEnds, "Calibration of RF Source 1, RF IN/OUT: PASS. The new factors were not stored. Record: "
                            "/data/a.json.\nVerification of RF Source 1, RF IN/OUT: FAIL. Report: /data/US1.txt. No "
                            "record was kept.");
    // Providing the task again replaces the first callback, and this one adds no entries. Its
    // check shows the old lines are gone before the task opens; the last check shows they do not
    // come back with the selector.
    tasks.provide(Task::ControlPanel, [this] { EXPECT_EQ(view.runEnds, ""); });
    click({{B::SrcCal, 1}});
    controller.BeginTesting();
    EXPECT_EQ(view.runEnds, "");
}

// A task that switched the test application (Option 003's WCDMA test): the selector shown again
// names the application the test set now runs, and asks the test set nothing for it.
TEST_F(Selector, SummaryFollowsAnApplicationSwitchedByATask)
{
    // The transcript is cleared inside the task, after the switch, so a write to the test set
    // found at the end could come just from the controller showing the selector again.
    tasks.provide(Task::Option003Runner, [this] {
        shell::clsTA_Switch(t.gpib, t.prompter).TA_switch("K3104A");
        t.bench.transcript().clear();
    });
    start();
    // Fixes the starting point: without it, the K3104 check below would not prove that the summary
    // changed.
    EXPECT_NE(view.summary.find("Active Application:  K3101  -"), std::string::npos);
    click({{B::Option003, 1}});
    controller.BeginTesting();
    EXPECT_NE(view.summary.find("Active Application:  K3104  -  Application Revision:  \"A.02.60\"\r\n"
                                "Application Description:  WCDMA Mobile Test\r\n"
                                "Instrument has Option 003 - Omniloop\r\n"),
              std::string::npos)
        << view.summary;
    EXPECT_TRUE(t.writes(kTestSetAddress).empty());
}

// No task is provided because a companion goes through the process starter, not the task host. The
// single prompt is the one that holds the selector until the engineer has finished with the
// companion.
TEST_F(Selector, CompanionThatStartsIsWaitedForWithOk)
{
    start();
    click({{B::EdgeTest, 1}});
    controller.BeginTesting();
    ASSERT_EQ(t.prompter.shown().size(), 1u);
    EXPECT_EQ(t.prompter.shown()[0].prompt.title, "Linkwright");
    EXPECT_EQ(t.prompter.shown()[0].prompt.text, "Click OK if finished with Burstwise");
}

// One prompt in total: after a failed start the "Click OK if finished" message must not follow the
// error.
TEST_F(Selector, CompanionThatFailsToStartSaysSoAndClearsItsBoxes)
{
    starter.succeeds = false;
    start();
    view.visible = true;
    click({{B::Benchproof, 1}});
    controller.BeginTesting();
    ASSERT_EQ(t.prompter.shown().size(), 1u);
    EXPECT_EQ(t.prompter.shown()[0].prompt.title, "Start Error");
    EXPECT_EQ(t.prompter.shown()[0].prompt.text,
              "Benchproof can not be loaded.  \r\nVerify the program is loaded. \r\nTry Starting the program from the "
              "start menu.");
    EXPECT_FALSE(controller.rules().ticked(B::Benchproof));
    EXPECT_TRUE(view.visible);
}

// Nothing was provided for the control panel, so the task host reports it by name and the selector
// is back afterwards.
TEST_F(Selector, TaskNotInThisBuildIsNamedAndNothingPretendsToRun)
{
    start();
    click({{B::SrcCal, 1}});
    controller.BeginTesting();
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"The source calibration control panel is not available in this build of Linkwright."}));
    EXPECT_TRUE(view.visible);
}

TEST_F(Selector, InstallQuestionYesOpensTheInstallerWithTheSelectorHidden)
{
    provideAllTasks();
    start();
    // Queued before the click, because the question is asked from within BoxClicked and not by
    // Begin Testing.
    t.prompter.queue(platform::Answer::Yes);
    click({{B::RFIO, 1}});
    ASSERT_EQ(t.prompter.shown().size(), 1u);
    EXPECT_EQ(t.prompter.shown()[0].prompt.title, "RFIO Cal Files");
    EXPECT_EQ(t.prompter.shown()[0].prompt.text,
              "It is recommended to install needed calibration files. \r\n        Would you like to install the Cal Files? ");
    EXPECT_EQ(t.prompter.shown()[0].prompt.buttons, platform::Buttons::YesNo);
    // The title without a suffix shows that the selector was hidden when the installer opened.
    EXPECT_EQ(ran, (std::vector<std::string>{"The calibration file installer"}));
    EXPECT_TRUE(view.visible);
    EXPECT_FALSE(controller.rules().ticked(B::RFIO));  // the selector came back and was cleared
}

// Option002 also ticks SrcCal. Declining the installation has to leave both ticked, in contrast to
// Yes, where the returning selector is cleared.
TEST_F(Selector, InstallQuestionNoKeepsTheSelection)
{
    provideAllTasks();
    start();
    t.prompter.queue(platform::Answer::No);
    click({{B::Option002, 1}});
    EXPECT_EQ(t.prompter.shown()[0].prompt.title, "Second Source Cal Files");
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(controller.rules().ticked(B::Option002));
    EXPECT_TRUE(controller.rules().ticked(B::SrcCal));
}

TEST_F(Selector, QueryInstrumentWithYesSearchesTheBusAgain)
{
    start();
    // Start-up has already searched the bus, so its traffic is removed; the single "*idn?" counted
    // below then belongs to this search.
    t.bench.transcript().clear();
    t.prompter.queue(platform::Answer::Yes);
    // Press and action are separate calls: the press turns the register red, and QueryInstrument
    // turns it back once it is done.
    controller.QueryInstrumentPressed();
    EXPECT_TRUE(view.registerRed);
    controller.QueryInstrument();
    ASSERT_EQ(t.prompter.shown().size(), 1u);
    EXPECT_EQ(t.prompter.shown()[0].prompt.title, "GPIB Check");
    EXPECT_EQ(t.prompter.shown()[0].prompt.text, "Do you want to check GPIB connections?");
    EXPECT_EQ(t.prompter.shown()[0].prompt.icon, platform::Icon::Question);
    EXPECT_EQ(view.registerCaptions, (std::vector<std::string>{"GPIB Checking", "Query Instrument"}));
    EXPECT_FALSE(view.registerRed);
    const auto writes = t.writes(kPowerMeterAddress);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "*idn?"), 1);
    EXPECT_TRUE(t.record.TAInfoRead);  // Check read the application again
    EXPECT_EQ(view.statusCaption, "Ready");
    EXPECT_EQ(view.statusStates.back(), 1);
    // State 7 is shown during the search and has been replaced by 1 at the end, so it can be found
    // just in the history.
    EXPECT_NE(std::find(view.statusStates.begin(), view.statusStates.end(), 7), view.statusStates.end());
    EXPECT_EQ(t.clock.waits().back(), 500);
    EXPECT_FALSE(view.summary.empty());
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
}

// After the application was forgotten (a restart the engineer left), the self test's box is off;
// Query Instrument reads the application again, and the box follows it.
TEST_F(Selector, QueryInstrumentBringsTheSelfTestBoxBackWithTheApplication)
{
    start();
    const bool enabledWithTheApplication = view.isEnabled(B::SelfDiag);
    // If the box were already off here, the later check that it is off would prove nothing.
    ASSERT_TRUE(enabledWithTheApplication);
    // This changes the bus object and not the view; the box goes off when ShowSelector below reads
    // the state again.
    t.gpib.ForgetTestApplication();
    view.visible = false;  // back from a task's window
    controller.ShowSelector();
    EXPECT_FALSE(view.isEnabled(B::SelfDiag));
    t.prompter.queue(platform::Answer::Yes);
    controller.QueryInstrument();
    EXPECT_TRUE(view.isEnabled(B::SelfDiag));
    EXPECT_NE(view.summary.find("Active Application:  " + t.record.TAModel), std::string::npos) << view.summary;
}

// Answering No skips the bus search: nothing goes to the power meter and the test set is not asked
// for its identity. It is still asked for its options, twice, to rebuild the summary.
TEST_F(Selector, QueryInstrumentWithNoRefreshesTheSummaryOnly)
{
    start();
    t.bench.transcript().clear();
    t.prompter.queue(platform::Answer::No);
    controller.QueryInstrument();
    EXPECT_EQ(view.registerCaptions, (std::vector<std::string>{"UUT Checking", "Query Instrument"}));
    EXPECT_TRUE(t.writes(kPowerMeterAddress).empty());
    const auto writes = t.writes(kTestSetAddress);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "*opt?"), 2);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "*idn?"), 0);
    EXPECT_FALSE(view.summary.empty());
}

// A source calibration in which the test set left the bus: the selector shown again says so and is
// not "Ready"; Query Instrument without a search keeps saying so, and its search, once the test
// set is back, makes the summary whole.
TEST_F(Selector, TestSetLostInATaskShowsOnTheSelectorUntilQueryInstrumentFindsIt)
{
    tasks.provide(Task::ControlPanel, [this] {
        // The fault is given a delay of 60000 ms, which the clock has to pass before the test set
        // can be found again.
        t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::Gone, .times = 1, .delayMs = 60000});
        // Two calls meet the missing test set, but one prompt is expected in all, and the summary
        // names this first command and not the query after it.
        t.gpib.cmd(instrument::kTestSet, "pl13:stat:rfs1:freq 900000000");
        t.gpib.Query(instrument::kTestSet, "pl13:stat:rfs1:lev:norm:att?");
    });
    start();
    // Taken while the test set still answers. It is the base to which the notice is appended, and
    // the text that has to return exactly after the search.
    const std::string whole = view.summary;
    click({{B::SrcCal, 1}});
    controller.BeginTesting();
    EXPECT_EQ(t.prompter.shown().size(), 1u) << testing::PrintToString(t.promptTexts());
    const std::string notAnswering = "The test set does not answer (since \"pl13:stat:rfs1:freq 900000000\").\r\n"
                                     "Press Query Instrument to look for it again.\r\n";
    EXPECT_EQ(view.summary, whole + notAnswering);
    EXPECT_EQ(view.statusCaption, "The test set does not answer");
    EXPECT_EQ(view.statusStates.back(), 1);

    t.prompter.forget();
    // No means no search, so the notice and the caption stay. The Option 003 line disappears
    // because the options are not read from a test set known to be missing.
    t.prompter.queue(platform::Answer::No);
    controller.QueryInstrument();
    EXPECT_NE(view.summary.find(notAnswering), std::string::npos) << view.summary;
    EXPECT_EQ(view.summary.find("Option 003"), std::string::npos);  // the test set was not asked
    EXPECT_EQ(view.statusCaption, "The test set does not answer");

    // 61000 ms takes the clock past the 60000 ms fault, so the search answered with Yes finds the
    // test set.
    t.clock.advance(61000);
    t.prompter.queue(platform::Answer::Yes);
    controller.QueryInstrument();
    EXPECT_EQ(view.summary, whole);
    EXPECT_EQ(view.statusCaption, "Ready");
    EXPECT_EQ(t.prompter.shown().size(), 2u) << testing::PrintToString(t.promptTexts());  // the two questions
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
}

// Uses a plain bench without the controller, as both functions need just the bus object. A fault
// is noticed when a command is sent, so each setFault is followed by one, and the text quotes that
// command.
TEST(SelectorCaption, NamesEachNeededInstrumentThatDoesNotAnswer)
{
    TestBench t;
    t.addStandardBench(4);
    t.gpib.Check();
    EXPECT_EQ(shell::ReadyCaption(t.gpib), "Ready");
    t.bench.setFault(kGeneratorAddress, {.kind = sim::FaultKind::Gone});
    t.gpib.cmd(instrument::kSignalGenerator, "outp off");
    EXPECT_EQ(shell::ReadyCaption(t.gpib), "Ready");  // only the verification scripts use it
    // The two texts differ on purpose: the generator is listed among the instruments that do not
    // answer even though the caption still reads "Ready".
    EXPECT_EQ(shell::NotAnsweringLines(t.gpib), "The signal generator does not answer (since \"outp off\").\r\n"
                                                "Press Query Instrument to look for it again.\r\n");
    t.bench.setFault(kPowerMeterAddress, {.kind = sim::FaultKind::Gone});
    t.gpib.cmd(instrument::kPowerMeter, "*cls");
    EXPECT_EQ(shell::ReadyCaption(t.gpib), "The power meter does not answer");
    t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::Gone});
    t.gpib.cmd(instrument::kTestSet, "*cls");
    EXPECT_EQ(shell::ReadyCaption(t.gpib), "The power meter and the test set do not answer");
    // Position 0 means the power meter is listed first, although the generator failed before it;
    // the lines do not follow the order of failure.
    EXPECT_EQ(shell::NotAnsweringLines(t.gpib).find("The power meter does not answer (since \"*cls\")."), 0u);
}

// Unlike the tasks begun from the boxes, these two windows open while the selector stays visible,
// hence the suffix in both expected entries.
TEST_F(Selector, MenusAndButtonsReachTheirWindows)
{
    provideAllTasks();
    start();
    controller.Results();
    controller.DiagSelfTest();
    controller.LinkwrightDoc();
    controller.About();
    EXPECT_EQ(ran, (std::vector<std::string>{"The results file manager over the selector",
                                             "The diagnostic self test over the selector"}));
    EXPECT_EQ(view.helpOpened, 1);
    EXPECT_EQ(view.aboutOpened, 1);
    controller.Quit();
    EXPECT_TRUE(view.quit);
    EXPECT_EQ(t.clock.endRequested(), 0);
}

}  // namespace
