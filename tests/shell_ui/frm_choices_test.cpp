/*
 * Drives the real selector window and its controller against a simulated test set, with scripted
 * prompter answers and a simulated clock. Mouse clicks go through the window to the controller,
 * and the tests read the result back from widgets, prompts, bus writes and the recorded waits.
 * Actions that must happen in the middle of a wait are hung on the clock's onPump hook. Answers
 * have to be queued before the click that asks for them, because the handler runs to its end
 * inside that click.
 */
#include "shell/choices_controller.h"
#include "shell/ui/frm_choices.h"
#include "shell/ui/uc_status_label.h"
#include "platform/program_end.h"
#include "recording_wait_display.h"
#include "shell/ta_switch.h"
#include "test_bench.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using shell::ChoiceBox;

// Reports that nothing could be started, so no test launches an outside program.
struct NoPrograms : platform::ProcessStarter {
    bool start(const std::filesystem::path&) override { return false; }
};

// The real selector window on a simulated bench, with the message boxes answered by script,
// before its start-up.
class SelectorBeforeStart : public testing::Test {
protected:
    // The window is built before the controller, which takes the window as an argument, so the two
    // are joined by attach() afterwards. The bench gets its instruments here, before anything can
    // search the bus.
    SelectorBeforeStart()
    {
        t.addStandardBench(4);
        window.attach(&controller);
    }

    // Declared first and therefore destroyed last: the window, the tasks and the controller are
    // all built on parts of this bench.
    TestBench t;
    shell::frmChoices window{LINKWRIGHT_PROGRAM_DIR, std::filesystem::path(LINKWRIGHT_PROGRAM_DIR) / "data", t.clock};
    shell::TaskHost tasks{t.prompter};
    NoPrograms starter;
    platform::CompanionSettings companions;
    // The selection and the flags are shared with the controller: tests read here what a click
    // chose, and write here what a task would leave behind.
    shell::CalPanelSelection selection;
    shell::RunFlags flags;
    shell::ChoicesController controller{
        window, {t.gpib, t.record, t.prompter, t.clock, tasks, starter, companions, selection, flags}};
};

// The same window, started.
class SelectorWindow : public SelectorBeforeStart {
protected:
    // Start-up may put up prompts of its own; they are forgotten so that a test counts just those
    // it causes.
    SelectorWindow()
    {
        window.start();
        t.prompter.forget();
    }

    // Clicks near the top left corner, where the tick mark is. A check box reacts to its mark and
    // label but not to the empty space beside them, so a click in the middle of a wide box could
    // miss.
    void click(ChoiceBox box) { QTest::mouseClick(window.box(box), Qt::LeftButton, {}, QPoint(6, 6)); }
    bool checked(ChoiceBox box) const { return window.box(box)->isChecked(); }
};

TEST_F(SelectorWindow, StartsOnTheSimulatedBenchAndShowsTheSummary)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Select Action");
    EXPECT_EQ(window.lblVersion()->text(), "Version: B.04.06");
    const QString summary = window.lblInstInfo()->text();
    EXPECT_EQ(summary,
              "T530 Wireless Communications Test Set  -   Serial Number:  US44010123\n"
              "Active Application:  K3101  -  Application Revision:  \"A.10.60\"\n"
              "Application Description:  GSM Mobile Test\n"
              "Instrument has Option 003 - Omniloop\n"
              "Instrument has Option 002 - RF Source 2\n");
    EXPECT_EQ(window.statusLabel()->lblStatus()->text(), "Ready");
    EXPECT_TRUE(window.box(ChoiceBox::SelfDiag)->isEnabled());
}

TEST_F(SelectorWindow, ClickedBoxesRunTheirRulesOnScreen)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // One tick on Atten1 sets off a chain: the power meter verification, the self diagnostics and
    // the source calibration get ticked too, and source 2 is selected for the calibration panel.
    click(ChoiceBox::Atten1);
    EXPECT_TRUE(checked(ChoiceBox::Atten1));
    EXPECT_TRUE(checked(ChoiceBox::PwrMeterVerify));
    EXPECT_TRUE(checked(ChoiceBox::SelfDiag));
    EXPECT_TRUE(checked(ChoiceBox::SrcCal));
    EXPECT_TRUE(selection.SelectSource2);

    // The rules work in the other direction as well: unticking the power meter verification takes
    // the self diagnostics with it.
    click(ChoiceBox::PwrMeterVerify);
    EXPECT_FALSE(checked(ChoiceBox::PwrMeterVerify));
    EXPECT_FALSE(checked(ChoiceBox::SelfDiag));

    click(ChoiceBox::Option003);
    EXPECT_TRUE(checked(ChoiceBox::Option003Test));
}

TEST_F(SelectorWindow, BeginTestingWithNothingTickedSaysSo)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.cmdBegin(), Qt::LeftButton);
    ASSERT_EQ(t.prompter.shown().size(), 1u);
    EXPECT_EQ(t.prompter.shown()[0].prompt.text, "Select at least one test, on the right side");
    EXPECT_TRUE(window.isVisible());
}

TEST_F(SelectorWindow, QueryInstrumentButtonRestoresItself)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Answers the question whether to check the GPIB connections.
    t.prompter.queue(platform::Answer::No);
    // Press and release are sent separately so that the colour can be seen between them; a whole
    // click would have run the query and restored the button already.
    QTest::mousePress(window.cmdRegister(), Qt::LeftButton);
    EXPECT_FALSE(window.cmdRegister()->styleSheet().isEmpty());  // red as soon as the mouse goes down
    QTest::mouseRelease(window.cmdRegister(), Qt::LeftButton);
    EXPECT_EQ(window.cmdRegister()->text(), "Query Instrument");
    EXPECT_TRUE(window.cmdRegister()->styleSheet().isEmpty());
    EXPECT_FALSE(window.lblInstInfo()->text().isEmpty());
}

// A test set that left the bus shows on the window, its summary's last line and its status line,
// until Query Instrument finds it again.
TEST_F(SelectorWindow, ATestSetThatDoesNotAnswerShowsUntilQueryInstrumentFindsIt)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString whole = window.lblInstInfo()->text();
    // The fault strikes once, at the next command, and keeps the test set off the bus for 60000 ms
    // of simulated time.
    t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::Gone, .times = 1, .delayMs = 60000});
    // This command meets the fault, so it is the one the summary must quote as the moment the test
    // set fell silent.
    t.gpib.cmdInBatch(instrument::kTestSet, "pl13:cal:data 'rfsrc1_level_sys_loss',12,3,-0.123456");
    t.prompter.forget();
    t.prompter.queue(platform::Answer::No);
    QTest::mouseClick(window.cmdRegister(), Qt::LeftButton);
    EXPECT_TRUE(window.lblInstInfo()->text().endsWith(
        "The test set does not answer (since \"pl13:cal:data 'rfsrc1_level_sys_loss',12,3,-0.123456\").\nPress "
        "Query Instrument to look for it again.\n"))
        << window.lblInstInfo()->text().toStdString();
    EXPECT_EQ(window.statusLabel()->lblStatus()->text(), "The test set does not answer");
    EXPECT_LE(window.width(), window.screen()->availableGeometry().width());
    // However long the command, the summary fits the window: its lines wrap rather than go past
    // the window's edge.
    EXPECT_LE(window.lblInstInfo()->minimumSizeHint().width(), window.lblInstInfo()->width());

    // 61 s is just past the 60 s of the fault, so the test set answers again when the next query
    // looks for it.
    t.clock.advance(61000);
    t.prompter.queue(platform::Answer::Yes);
    QTest::mouseClick(window.cmdRegister(), Qt::LeftButton);
    EXPECT_EQ(window.lblInstInfo()->text(), whole);
    EXPECT_EQ(window.statusLabel()->lblStatus()->text(), "Ready");
}

// What the user does in the selector during the 500 ms pause at the end of "Query Instrument".
struct DuringQuery {
    // Becomes the suffix of the test's name, so it must be unique and hold just letters, digits or
    // underscores.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the window is
    // handed to them instead.
    void (*act)(shell::frmChoices&);
};

// Finds the button by its object name; renaming it in the form breaks the lookup, not the build.
void press(shell::frmChoices& window, const char* button)
{
    QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);
}

class QueryInstrumentPause : public SelectorWindow, public testing::WithParamInterface<DuringQuery> {};

TEST_P(QueryInstrumentPause, NoOtherHandlerRunsAndTheQueryFinishes)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Counted so that a window opened by a handler that should have been held back, such as the
    // one for results, shows up as a difference at the end.
    const int topLevelsBefore = static_cast<int>(QApplication::topLevelWidgets().size());
    // Starts as true so that the test fails if the hook below never reaches the pause.
    bool offered = true;
    // The hook can also be called before the pause. An empty list of waits means that the pause
    // has not begun, so it returns and tries again at the next pump.
    t.clock.onPump([this, &offered] {
        if (t.clock.waits().empty())
            return;
        // Taken off before acting, so that the action is done once even if it makes the clock pump
        // again.
        t.clock.onPump({});
        // What the pause would drop is not offered meanwhile.
        offered = window.cmdBegin()->isEnabled() || window.cmdRegister()->isEnabled() ||
                  window.box(ChoiceBox::Atten1)->isEnabled() || window.findChild<QAction*>("munDiagTest")->isEnabled();
        GetParam().act(window);
    });
    t.prompter.queue(platform::Answer::No);
    press(window, "cmdRegister");

    EXPECT_FALSE(offered);
    EXPECT_TRUE(window.cmdBegin()->isEnabled());
    EXPECT_TRUE(window.box(ChoiceBox::Atten1)->isEnabled());
    // Only the one question of the one query; nothing the other handlers would have shown.
    EXPECT_EQ(t.promptTexts(), (std::vector<std::string>{"GPIB Check: Do you want to check GPIB connections?"}));
    // One wait of 500 ms stands for one query; a second query started from inside the pause would
    // have added another.
    EXPECT_EQ(t.clock.waits(), (std::vector<std::int64_t>{500}));
    EXPECT_EQ(window.cmdRegister()->text(), "Query Instrument");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), topLevelsBefore);
    // Covers the TickABox row: the click on Atten1 must not take effect, nor the tick on SrcCal
    // that would follow from it.
    for (ChoiceBox box : {ChoiceBox::Atten1, ChoiceBox::SrcCal})
        EXPECT_FALSE(checked(box));
    EXPECT_FALSE(t.clock.endRequested());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, QueryInstrumentPause,
    testing::Values(
        DuringQuery{"QueryInstrumentAgain", [](shell::frmChoices& w) { press(w, "cmdRegister"); }},
        DuringQuery{"BeginTesting", [](shell::frmChoices& w) { press(w, "cmdBegin"); }},
        DuringQuery{"Results", [](shell::frmChoices& w) { press(w, "cmdResultsChoices"); }},
        DuringQuery{"TickABox",
                    [](shell::frmChoices& w) {
                        QTest::mouseClick(w.box(ChoiceBox::Atten1), Qt::LeftButton, {}, QPoint(6, 6));
                    }},
        DuringQuery{"DiagSelfTest", [](shell::frmChoices& w) { w.findChild<QAction*>("munDiagTest")->trigger(); }}),
    [](const testing::TestParamInfo<DuringQuery>& row) { return std::string(row.param.name); });

// The close box is the selector's Quit: it ends the program from inside the pause too.
// How the runs of a task ended is on the selector when it comes back, wrapped in its width. Many
// long lines scroll in a box of their own: the window keeps its width and its check boxes their size.
TEST_F(SelectorWindow, ShowsHowTheRunsEndedWhenItComesBack)
{
    QPlainTextEdit* ends = window.txtRunEnds();
    window.show();
    // Lets the layout settle before the sizes are taken that the end of the test compares with.
    QApplication::processEvents();
    const QSize boxSize = window.box(ChoiceBox::Atten1)->size();
    const int width = window.width();
    EXPECT_FALSE(ends->isVisible());
    const std::string path = "/root/Linkwright data/Calibration records/US44010123/20270104-101010-calibration.json";
    // Stands in for the control panel: it leaves seven run ends in the flags and returns at once,
    // as if the user had done the runs and closed it.
    tasks.provide(shell::Task::ControlPanel, [this, &path] {
        // Has no record path, which is what brings out "No record was kept." in the expected text;
        // the six others carry the long path.
        flags.RunEnds.push_back({"Calibration of RF Source 1, RF IN/OUT", "PASS"});
        for (int run = 0; run < 6; ++run)
            flags.RunEnds.push_back({"Verification of RF Source 1, RF IN/OUT", "PASS", {}, path});
    });
    // Ticking the source calibration is what makes Begin Testing open the control panel task.
    click(ChoiceBox::SrcCal);
    QTest::mouseClick(window.cmdBegin(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(ends->isVisible());
    EXPECT_EQ(ends->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(ends->isReadOnly());  // a path can be selected and copied, not changed
    // rfind with position 0 looks at the very start, so a result of 0 means the text begins with
    // these two lines; the repeated lines after them are not compared.
    EXPECT_EQ(ends->toPlainText().toStdString().rfind("Calibration of RF Source 1, RF IN/OUT: PASS. No record was kept.\n"
                                                      "Verification of RF Source 1, RF IN/OUT: PASS. Record: " + path,
                                                      0),
              0u);
    EXPECT_EQ(window.box(ChoiceBox::Atten1)->size(), boxSize);
    EXPECT_EQ(window.width(), width);
    // A scroll range above zero proves that the lines do not all fit, so the box scrolls instead
    // of pushing the window larger.
    EXPECT_TRUE(ends->verticalScrollBar()->maximum() > 0);
}

// A task that left the test set restarting: the selector comes back saying so, and since when,
// not "Ready"; "Query Instrument" waits out the rest, with its time left, and then shows the
// application the test set came up in.
TEST_F(SelectorWindow, ATestSetLeftRestartingShowsUntilQueryInstrumentWaitsForIt)
{
    RecordingWaitDisplay display;
    t.clock.showWaitsOn(&display);
    // -1 means that the wait has not been left yet. The hook uses it to leave once, and the
    // assertion after the click uses it to prove that this happened.
    std::int64_t leftAtMs = -1;
    tasks.provide(shell::Task::Option003Runner, [&] {
        // Moves the clock on by 65 s so that the restart begins at a recognisable time, the
        // 09:01:05 expected in the summary.
        t.clock.advance(65000);
        // Leaves as soon as the restart's wait is on display. The time is noted just when
        // leaveWait() accepts, so a refused attempt is repeated at the next pump.
        t.clock.onPump([&] {
            if (leftAtMs < 0 && display.open == 1 && t.clock.leaveWait())
                leftAtMs = t.clock.nowMs();
        });
        // WaitLeft is caught inside the task, which then returns normally; the selector has to
        // learn of the restart from the bus, not from an exception.
        EXPECT_THROW(shell::clsTA_Switch(t.gpib, t.prompter).TA_switch("K3103B"), platform::WaitLeft);
        t.clock.onPump({});
    });
    click(ChoiceBox::Option003);
    QTest::mouseClick(window.cmdBegin(), Qt::LeftButton);
    ASSERT_GE(leftAtMs, 0);
    const std::string purpose = "The test set is restarting with CDMA 2000 Mobile Test";
    EXPECT_TRUE(window.lblInstInfo()->text().toStdString().ends_with(
        purpose + " (since 09:01:05).\nPress Query Instrument to wait for it.\n"))
        << window.lblInstInfo()->text().toStdString();
    EXPECT_EQ(window.statusLabel()->lblStatus()->text(), "The test set is restarting");

    // Clears what the first part left behind, so that the wait, the prompts and the bus traffic
    // checked below belong to Query Instrument.
    display.shown.clear();
    t.prompter.forget();
    t.bench.transcript().clear();
    t.prompter.queue(platform::Answer::No);
    const std::int64_t askedAtMs = t.clock.nowMs();
    QTest::mouseClick(window.cmdRegister(), Qt::LeftButton);
    ASSERT_FALSE(display.shown.empty());
    EXPECT_EQ(display.shown.front().purpose, purpose);
    // The wait was left right at its start, so leftAtMs serves as the beginning of the restart.
    // The remaining time is the full 200000 ms less what has passed since: asked 500 ms later, it
    // would be 199500 ms.
    EXPECT_EQ(display.shown.front().totalMs, leftAtMs + shell::clsTA_Switch::kRebootWaitMs - askedAtMs);
    EXPECT_EQ(t.prompter.shown().size(), 1u);  // the question of Query Instrument alone
    EXPECT_EQ(window.statusLabel()->lblStatus()->text(), "Ready");
    const std::string summary = window.lblInstInfo()->text().toStdString();
    EXPECT_NE(summary.find("Active Application:  K3103  -"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Application Description:  CDMA 2000 Mobile Test\n"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("restarting"), std::string::npos) << summary;
    EXPECT_TRUE(t.rejected().empty());
}

TEST_F(SelectorWindow, CloseDuringThePauseEndsTheProgramThere)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Holds back until a wait has been recorded, so the window is closed inside the query's pause
    // and not at an earlier pump.
    t.clock.onPump([this] {
        if (!t.clock.waits().empty())
            window.close();
    });
    t.prompter.queue(platform::Answer::No);
    press(window, "cmdRegister");
    EXPECT_EQ(t.clock.endRequested(), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.cmdRegister()->text(), "UUT Checking");
}

TEST_F(SelectorWindow, QuitDuringThePauseEndsTheProgramThere)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    t.clock.onPump([this] {
        if (!t.clock.waits().empty())
            press(window, "cmdQuitChoices");
    });
    t.prompter.queue(platform::Answer::No);
    press(window, "cmdRegister");
    EXPECT_EQ(t.clock.endRequested(), 0);
    EXPECT_FALSE(window.isVisible());
    // The handler stopped in its wait: the button never got its caption back.
    EXPECT_EQ(window.cmdRegister()->text(), "UUT Checking");
}

TEST_F(SelectorWindow, QuitBeforeATaskOpensEndsTheProgramInstead)
{
    // Something must be ticked, otherwise Begin Testing stops at its "Select at least one test"
    // message and no task is on its way.
    click(ChoiceBox::Option003Test);
    // With no check for a recorded wait, this quits at the first pump after Begin Testing, before
    // the task is opened.
    t.clock.onPump([this] { press(window, "cmdQuitChoices"); });
    press(window, "cmdBegin");
    EXPECT_EQ(t.clock.endRequested(), 0);
    // The runner was never asked for: this build would have said it is not available.
    EXPECT_TRUE(t.prompter.shown().empty());
}

// Uses the fixture that has not been started, because the hook must be in place before start()
// runs.
TEST_F(SelectorBeforeStart, QuitWhileStartingEndsBeforeTheBusSearch)
{
    t.clock.onPump([&] { window.findChild<QPushButton*>("cmdQuitChoices")->click(); });
    window.start();
    EXPECT_EQ(t.clock.endRequested(), 0);
    // No write at all to the test set shows that start-up stopped before it addressed the bus.
    EXPECT_TRUE(t.writes(kTestSetAddress).empty());
    EXPECT_TRUE(t.prompter.shown().empty());
}

TEST_F(SelectorWindow, CaptionsTooltipsAndMenusAreTheProgramsOwn)
{
    EXPECT_EQ(window.findChild<QGroupBox*>("Choices")->title(), "What was Done to the Instrument");
    EXPECT_EQ(window.findChild<QGroupBox*>("PerformATest")->title(), "Perform A Test");
    EXPECT_EQ(window.box(ChoiceBox::RFIO)->text(), "Replaced the RFIO module");
    EXPECT_EQ(window.box(ChoiceBox::EdgeTest)->toolTip(), "Verify the EDGE source hardwae");
    EXPECT_EQ(window.cmdBegin()->toolTip(), "Run the selected test(s).");
    // Other code finds these actions by object name, as the DiagSelfTest row does with
    // munDiagTest, so the names must stay exactly as spelt here.
    for (const char* name : {"munDiagTest", "mnuExit", "mnuDocuments", "mnuAbout"})
        EXPECT_NE(window.findChild<QAction*>(name), nullptr) << name;
    // The ampersand marks x as the menu's shortcut key; text() returns it along with the caption.
    EXPECT_EQ(window.findChild<QAction*>("mnuExit")->text(), "E&xit");
}

}  // namespace
