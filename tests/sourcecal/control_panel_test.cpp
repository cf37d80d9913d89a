#include "case_name.h"
#include "source_cal_bench.h"
#include "platform/text.h"
#include "sim/calibration_files.h"
#include "instrument/store_sync.h"
#include "instrument/test_set_settings.h"
#include "recording_wait_display.h"
#include "sourcecal/control_panel.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_support;
using shell::ChoiceBox;
using sourcecal::SetupWindow;

// The panel's window and its cabling windows, answered from a script: each cabling window
// is confirmed unless the script says otherwise.
struct FakePanel : sourcecal::ControlPanelView {
    explicit FakePanel(shell::RunFlags& runFlags) : flags(runFlags) {}

    void showPanel() override { visible = true; }
    void hidePanel() override { visible = false; }
    void setCaption(const std::string& text) override { caption = text; }
    void setStatus(const std::string& text, bool on) override
    {
        if (on)
            statuses.push_back(text);
        statusShown = on;
    }
    void enableSource2Choices(bool on) override { source2Enabled = on; }
    void enableOutOnlyChoices(bool on) override { outOnlyEnabled = on; }
    void showOutOnlyChoices() override { ++outOnlyShown; }
    void selectFirstChoices() override { sources = ports = 0; }
    int sourceChoice() const override { return sources; }
    int portChoice() const override { return ports; }
    void showSetupWindow(SetupWindow which) override
    {
        windows.push_back(which);
        if (closedByFrameAt && *closedByFrameAt == windows.size())
            return;  // closing a window by its frame changes no flag
        const bool cancel = cancelAt && *cancelAt == windows.size();
        flags.SetupConfirmed = !cancel;
        flags.AbortRequested = cancel;
    }
    sourcecal::RunWindow& resultsWindow() override { return results; }
    sourcecal::RunWindow& verifyWindow() override { return verify; }
    void showHelp() override {}

    shell::RunFlags& flags;
    bool visible = false;
    std::string caption;
    std::vector<std::string> statuses;
    bool statusShown = false;
    bool source2Enabled = false;
    bool outOnlyEnabled = false;
    int outOnlyShown = 0;
    int sources = 0;
    int ports = 0;
    std::optional<std::size_t> cancelAt;
    std::optional<std::size_t> closedByFrameAt;
    std::vector<SetupWindow> windows;
    FakeRunWindow results;
    FakeRunWindow verify;
};

struct NoBenchproof : platform::ProcessStarter {
    bool start(const std::filesystem::path& program) override
    {
        started.push_back(program);
        return false;
    }
    std::vector<std::filesystem::path> started;
};

struct PanelBench : SourceCalBench {
    explicit PanelBench(double timeScale = 1.0) : SourceCalBench(timeScale)
    {
        addStandardBench(4);
        panel.Load();
        panel.Activate();
        found = *instrument::ReadTestSetSettings(t.gpib, true);
        t.bench.transcript().clear();
    }

    shell::CalPanelSelection selection;
    shell::ChoiceRules rules{t.record, selection};
    NoBenchproof starter;
    TempFolder folder;
    FakePanel view{flags};
    instrument::TestSetSettings found;  // as the panel found the test set
    sourcecal::ControlPanel panel{
        view, {services(), t.record, rules, selection, starter, platform::CompanionSettings{},
               programFolderWithCalFreqs(folder.path()), folder.path(),
               [] { return std::tm{}; }}};
};

// The routings a sequence set, in order.
std::vector<std::string> routings(const std::vector<std::string>& sent)
{
    std::vector<std::string> set;
    for (const std::string& w : sent) {
        if (w.rfind("pl13:stat:rfio:rfs:dest ", 0) == 0)
            set.push_back(w.substr(24));
    }
    return set;
}

TEST(SequenceSteps, FollowTheTableOfSourcesAndPorts)
{
    using Steps = std::vector<std::tuple<std::optional<SetupWindow>, int, int>>;
    const auto steps = [](int sources, int ports) {
        Steps flat;
        for (const sourcecal::SequenceStep& s : sourcecal::SequenceSteps(sources, ports))
            flat.emplace_back(s.window, s.source, s.port);
        return flat;
    };
    EXPECT_EQ(steps(0, 0), (Steps{{SetupWindow::RfInOut, 1, 1}}));
    EXPECT_EQ(steps(1, 1), (Steps{{SetupWindow::RfOutOnly, 2, 2}}));
    EXPECT_EQ(steps(2, 0), (Steps{{SetupWindow::RfInOut, 1, 1}, {std::nullopt, 2, 1}}));
    EXPECT_EQ(steps(2, 2), (Steps{{SetupWindow::RfInOut, 1, 1}, {std::nullopt, 2, 1},
                                  {SetupWindow::RfOutOnly, 1, 2}, {std::nullopt, 2, 2}}));
}

TEST(ControlPanel, LoadsAndActivatesWithTheTestSetsChoices)
{
    PanelBench b;
    EXPECT_EQ(b.view.caption, "RF Source Calibration");
    EXPECT_TRUE(b.view.outOnlyEnabled);  // the test set has the RF OUT ONLY port hardware
    EXPECT_TRUE(b.view.source2Enabled);  // its options name 002
    EXPECT_EQ(b.view.sourceChoice(), 0);
    EXPECT_EQ(b.flags.SourceVerifyStatus, "FAIL");
}

// A part of source 2's path replaced (or its option added) is what is calibrated: source 1 is
// not chosen unless the engineer chooses it.
TEST(ControlPanel, LoadingForASource2PartLeavesSource1Unchosen)
{
    for (const ChoiceBox box : {ChoiceBox::Option002, ChoiceBox::Vector2, ChoiceBox::Atten2}) {
        PanelBench b;
        b.rules.set(box, 1);
        b.selection.SelectSource1 = true;
        b.panel.Load();
        EXPECT_FALSE(b.selection.SelectSource1) << static_cast<int>(box);
        EXPECT_TRUE(b.selection.SelectSource2);
    }
    PanelBench plain;
    plain.selection.SelectSource1 = true;
    plain.selection.SelectSource2 = plain.selection.SelectPortInOut = false;
    plain.panel.Load();
    EXPECT_TRUE(plain.selection.SelectSource1);
    EXPECT_TRUE(plain.selection.SelectSource2);
    EXPECT_TRUE(plain.selection.SelectPortInOut);
}

TEST(ControlPanel, CalibrateBothSourcesAtBothPortsAndStore)
{
    PanelBench b;
    b.view.sources = b.view.ports = 2;
    b.t.prompter.queue(platform::Answer::Yes);
    b.panel.Calibrate();
    EXPECT_EQ(b.view.windows, (std::vector<SetupWindow>{SetupWindow::RfInOut, SetupWindow::RfOutOnly}));
    EXPECT_EQ(b.t.promptTexts(), (std::vector<std::string>{"Question: Do you want to permanently store the new Cal Factors?",
                                                           "Notification: Calibration factors are now stored."}));
    EXPECT_EQ(b.view.statuses, (std::vector<std::string>{"Storing calibration files... Do not interrupt power."}));
    EXPECT_FALSE(b.view.statusShown);  // gone once stored
    EXPECT_EQ(b.flags.SourceVerifyStatus, "PASS");
    EXPECT_EQ(b.selectorShown, 1);
    const std::vector<std::string> sent = b.t.writes(kTestSetAddress);
    // Four runs, in the table's order, each starting with its routing; then the test set's own,
    // handed back.
    EXPECT_EQ(routings(sent),
              (std::vector<std::string>{"s1s2_rfinout", "s1s2_rfinout", "s1s2_srcout", "s1s2_srcout", "s1s2_rfinout"}));
    // The last run was on RF OUT ONLY, so the front panel identity is rewritten before the store.
    const auto identity = std::find(sent.begin(), sent.end(), "pl13:latc:fpan:eeprom:name 'FRONT PANEL'");
    const auto store = std::find(sent.begin(), sent.end(), "pl13:cal:stor");
    ASSERT_NE(identity, sent.end());
    EXPECT_LT(identity, store);
    // What was calibrated is stored: a power cycle keeps it.
    const auto* testSet = dynamic_cast<const sim::T530*>(b.t.bench.find(kTestSetAddress));
    const auto& files = testSet->calibrationFiles();
    EXPECT_EQ(files.active("rfsrc2_aux_level_sys_loss").rows, files.stored("rfsrc2_aux_level_sys_loss").rows);
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

// RF IN/OUT only: the front panel identity is never rewritten, whether the factors are stored
// or not, and No still goes on with the follow-ups.
TEST(ControlPanel, CalibrateInOutOnlyLeavesTheFrontPanelAlone)
{
    for (const platform::Answer store : {platform::Answer::No, platform::Answer::Yes}) {
        SCOPED_TRACE(store == platform::Answer::Yes ? "Yes" : "No");
        PanelBench b;
        b.t.prompter.queue(store);
        b.panel.Calibrate();
        const std::vector<std::string> sent = b.t.writes(kTestSetAddress);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "pl13:cal:stor"), store == platform::Answer::Yes ? 1 : 0);
        for (const std::string& w : sent)
            EXPECT_EQ(w.find("pl13:latc:fpan:"), std::string::npos) << w;
        EXPECT_EQ(b.flags.SourceVerifyStatus, "PASS");
        EXPECT_EQ(b.selectorShown, 1);
    }
}

// A cabling window closed by its frame skips its step, also after an earlier window of the same
// sequence was confirmed.
TEST(ControlPanel, CablingWindowClosedByItsFrameSkipsItsRuns)
{
    PanelBench b;
    b.view.sources = b.view.ports = 2;
    b.view.closedByFrameAt = 2;
    b.panel.Verification();
    EXPECT_EQ(b.view.windows, (std::vector<SetupWindow>{SetupWindow::RfInOut, SetupWindow::RfOutOnly}));
    // The step of the closed window is skipped; the next one has no window of its own and runs;
    // then the test set's own routing is handed back.
    EXPECT_EQ(routings(b.t.writes(kTestSetAddress)),
              (std::vector<std::string>{"s1s2_rfinout", "s1s2_rfinout", "s1s2_srcout", "s1s2_rfinout"}));
}

// Run 1 completes (its factors active, not stored), run 2 fails its check, and the user has the
// backup of run 2's file written back: nothing is stored, so run 1's factors do not become
// permanent without the store question, and the test set's stored data are as they were.
TEST(ControlPanel, WritingABackupBackStoresNothing)
{
    PanelBench b;
    sourcecal::ControlPanel panel(
        b.view, {[&b] {
                     sourcecal::SourceCalServices s = b.services();
                     s.backup = sourcecal::CalBackupSettings{b.folder.path() / "data", "US44010123",
                                                             [] { return DecemberThirteenth(9, 0, 0); }};
                     return s;
                 }(),
                 b.t.record, b.rules, b.selection, b.starter, platform::CompanionSettings{},
                 programFolderWithCalFreqs(b.folder.path()), b.folder.path(), [] { return std::tm{}; }});
    panel.Load();
    panel.Activate();
    b.view.sources = 2;  // both sources at RF IN/OUT
    // The second run's checks find a dead attenuator step.
    int acquisitions = 0;
    b.view.results.onCaption = [&](const std::string& caption) {
        if (caption == "Acquiring Cal Factors at 0 and 10 dB attenuation" && ++acquisitions == 2)
            b.t.bench.signalModel().truth().deadAttenuatorColumn = 3;
    };
    const auto* testSet = dynamic_cast<const sim::T530*>(b.t.bench.find(kTestSetAddress));
    const sim::CalibrationFiles& files = testSet->calibrationFiles();
    const auto before1 = files.stored("rfsrc1_level_sys_loss").rows;
    const auto before2 = files.stored("rfsrc2_level_sys_loss").rows;
    b.t.prompter.queue(platform::Answer::Yes);  // write the backup back
    panel.Calibrate();

    const std::vector<std::string> prompts = b.t.promptTexts();
    ASSERT_GE(prompts.size(), 3u) << testing::PrintToString(prompts);
    EXPECT_EQ(prompts[0].rfind("Notification. Program will end.: The power error has exceeded 0.5 dB.", 0), 0u);
    EXPECT_EQ(prompts[1].rfind("Question: The calibration of rfsrc2_level_sys_loss did not finish.", 0), 0u);
    EXPECT_EQ(prompts[2], "Notification: The previous contents of rfsrc2_level_sys_loss are back in use in the test set. "
                          "Nothing was stored.");
    const std::vector<std::string> sent = b.t.writes(kTestSetAddress);
    for (const std::string& w : sent)
        EXPECT_EQ(platform::toLower(w).find("pl13:cal:stor"), std::string::npos) << w;
    EXPECT_EQ(files.stored("rfsrc1_level_sys_loss").rows, before1);
    EXPECT_EQ(files.stored("rfsrc2_level_sys_loss").rows, before2);
    // Back as the test set gave it when it was read: to six decimals.
    const auto& restored = files.active("rfsrc2_level_sys_loss").rows;
    ASSERT_EQ(restored.size(), before2.size());
    for (std::size_t r = 0; r < restored.size(); ++r) {
        for (std::size_t c = 0; c < restored[r].size(); ++c)
            EXPECT_NEAR(restored[r][c], before2[r][c], 1e-6) << r << "," << c;
    }
    EXPECT_NE(files.active("rfsrc1_level_sys_loss").rows, before1);  // run 1's factors: active only
    EXPECT_TRUE(b.view.visible);  // the cancel ending brought the panel back
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

TEST(ControlPanel, CancelInTheSecondCablingWindowEndsWithoutAStoreQuestion)
{
    PanelBench b;
    b.view.sources = b.view.ports = 2;
    b.view.cancelAt = 2;
    b.panel.Calibrate();
    EXPECT_TRUE(b.t.prompter.shown().empty()) << testing::PrintToString(b.t.promptTexts());
    EXPECT_TRUE(b.view.visible);  // the panel is back
    const std::vector<std::string> sent = b.t.writes(kTestSetAddress);
    std::vector<std::string> commands;
    for (const std::string& w : sent) {
        if (w != "*cls" && w.back() != '?')
            commands.push_back(w);
    }
    // The cancel ending, then the test set's own settings handed back.
    std::vector<std::string> ending{"pl13:stat:rfs1:lev:rf on", "pl13:stat:rfs2:lev:rf off",
                                    "pl13:stat:rfs1:lev:sysl:cal on", "pl13:stat:rfs2:lev:sysl:cal on"};
    const std::vector<std::string> handBack = instrument::PutBackCommands(b.found);
    ending.insert(ending.end(), handBack.begin(), handBack.end());
    ASSERT_GE(commands.size(), ending.size());
    EXPECT_EQ(std::vector<std::string>(commands.end() - static_cast<std::ptrdiff_t>(ending.size()), commands.end()), ending);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "pl13:cal:stor"), 0);
}

TEST(ControlPanel, MissingFrequencyFileStopsBeforeAnyCommand)
{
    PanelBench b;
    TempFolder empty;
    sourcecal::ControlPanel panel(b.view, {b.services(), b.t.record, b.rules, b.selection, b.starter,
                                           platform::CompanionSettings{}, empty.path(), empty.path(),
                                           [] { return std::tm{}; }});
    b.t.bench.transcript().clear();
    panel.Calibrate();
    ASSERT_EQ(b.t.prompter.shown().size(), 1u);
    EXPECT_NE(b.t.prompter.shown()[0].prompt.text.find("CalFreqs.txt cannot be opened"), std::string::npos);
    EXPECT_TRUE(b.t.bench.transcript().events().empty());
}

TEST(ControlPanel, VerificationRunsTheSelfTestWhenAskedAndBenchproofTellsItsFailure)
{
    PanelBench b;
    b.rules.SelfDiagSupported = true;
    b.rules.set(ChoiceBox::SelfDiag, 1);  // ticks the source cal and the power meter verification too
    b.rules.set(ChoiceBox::Benchproof, 1);
    b.flags.PowerMeterVerifyStatus = "PASS";
    ASSERT_TRUE(b.view.visible);
    bool panelHiddenDuringTheRun = false;
    b.view.verify.onCaption = [&b, &panelHiddenDuringTheRun](const std::string&) {
        panelHiddenDuringTheRun = !b.view.visible;
    };
    b.panel.Verification();
    EXPECT_TRUE(panelHiddenDuringTheRun);  // the verification window takes its place
    EXPECT_EQ(b.t.promptTexts(),
              (std::vector<std::string>{"Notification: Going to Perform the RFIO Self Test\r\n           Press CANCEL to STOP",
                                        "Linkwright: RFIO Self Cal was Successful.", "Start Error: Benchproof can not be loaded"}));
    EXPECT_FALSE(b.rules.ticked(ChoiceBox::Benchproof));
    EXPECT_EQ(b.starter.started.size(), 1u);
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

TEST(ControlPanel, QuitSwitchesTheCorrectionOnAndAsksForAPowerCycleAfterAPass)
{
    PanelBench b;
    b.flags.SourceVerifyStatus = "PASS";
    for (const char* source : {"1", "2"})
        b.t.send(kTestSetAddress, std::string("pl13:stat:rfs") + source + ":lev:sysl:cal off");
    b.panel.Quit();
    EXPECT_EQ(b.t.promptTexts(), (std::vector<std::string>{
                                     "Notification: After clicking OK turn the test set off and back on. This will restore "
                                     "the test set to its normal state of operation."}));
    EXPECT_TRUE(b.correctionOn(1));
    EXPECT_TRUE(b.correctionOn(2));
    EXPECT_EQ(b.selectorShown, 1);
}

// However a sequence ends, the test set goes back as the panel found it: its user correction,
// its routing, and each source's output, level, frequency and correction.
struct HandBackCase {
    const char* name;
    bool verification;
    std::vector<platform::Answer> answers;
    void (*arrange)(PanelBench&);
    bool programEnds = false;
};

class HandsBack : public testing::TestWithParam<HandBackCase> {};

TEST_P(HandsBack, TheTestSetAsThePanelFoundIt)
{
    const HandBackCase c = GetParam();
    PanelBench b;
    for (const char* command : {"pl13:stat:rfs2:lev:rf on", "pl13:stat:rfs2:lev:norm:ampl -33",
                                "pl13:stat:rfs2:freq 1500000000", "pl13:stat:rfs1:lev:norm:ampl -45"})
        b.t.send(kTestSetAddress, command);
    const instrument::TestSetSettings before = *instrument::ReadTestSetSettings(b.t.gpib, true);
    for (const platform::Answer answer : c.answers)
        b.t.prompter.queue(answer);
    if (c.arrange)
        c.arrange(b);
    try {
        c.verification ? b.panel.Verification() : b.panel.Calibrate();
    } catch (const platform::ProgramEnd&) {
        EXPECT_TRUE(c.programEnds);
    }
    b.t.clock.onPump({});
    EXPECT_EQ(b.t.clock.endRequested().has_value(), c.programEnds);
    const std::optional<instrument::TestSetSettings> after = instrument::ReadTestSetSettings(b.t.gpib, true);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, before) << testing::PrintToString(instrument::PutBackCommands(*after));
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, HandsBack,
    testing::Values(
        HandBackCase{"CalibratedAndStored", false, {platform::Answer::Yes}, nullptr},
        HandBackCase{"CalibratedNotStored", false, {platform::Answer::No}, nullptr},
        HandBackCase{"Verified", true, {}, nullptr},
        HandBackCase{"CancelledAtTheSecondCabling", false, {},
                     [](PanelBench& b) {
                         b.view.ports = 2;
                         b.view.cancelAt = 2;
                     }},
        HandBackCase{"AbortedWhileAcquiring", false, {},
                     [](PanelBench& b) {
                         b.t.clock.onPump([&b] {
                             if (b.t.clock.waits().size() == 6)
                                 b.flags.RunAborted = true;
                         });
                     }},
        HandBackCase{"CheckFailed", false, {platform::Answer::No},
                     [](PanelBench& b) { b.view.results.onCaption = [&b](const std::string& caption) {
                         if (caption == "Generating the remaining Cal Factors")
                             b.t.bench.signalModel().truth().deadAttenuatorColumn = 3;
                     }; }},
        HandBackCase{"QuitWhileChecking", false, {},
                     [](PanelBench& b) {
                         b.view.results.onCaption = [&b](const std::string& caption) {
                             if (caption == "Checking the Cal Factors with the power meter")
                                 b.t.clock.onPump([&b] { b.t.clock.requestEnd(0); });
                         };
                     },
                     true}),
    testing_support::CaseName());

// What each run ended with goes to the run flags for the selector, and a calibration's end and
// record say whether its factors were stored.
TEST(ControlPanel, EachRunsEndSaysWhetherItsFactorsWereStored)
{
    for (const platform::Answer answer : {platform::Answer::Yes, platform::Answer::No}) {
        SCOPED_TRACE(answer == platform::Answer::Yes ? "stored" : "not stored");
        PanelBench b;
        TempFolder data;
        sourcecal::SourceCalServices runs = b.services();
        runs.record = sourcecal::CalRecordSettings{data.path(), "US44010123", "Vantor Instruments,T5300A,US44010123,A.10.60",
                                                   kPowerMeterIdentity, [] { return DecemberThirteenth(9, 0, 0); },
                                                   BenchStandards()};
        sourcecal::ControlPanel panel(b.view, {runs, b.t.record, b.rules, b.selection, b.starter,
                                               platform::CompanionSettings{}, programFolderWithCalFreqs(b.folder.path()),
                                               b.folder.path(), [] { return std::tm{}; }});
        panel.Load();
        panel.Activate();
        b.view.sources = 2;
        b.t.prompter.queue(answer);
        // Each run starts with the window's line for the run before taken away.
        std::vector<std::string> endShownAtStart;
        b.view.results.onCaption = [&b, &endShownAtStart](const std::string& caption) {
            if (caption == "Acquiring Cal Factors at 0 and 10 dB attenuation")
                endShownAtStart.push_back(b.view.results.runEnd);
        };
        panel.Calibrate();
        EXPECT_EQ(endShownAtStart, (std::vector<std::string>{"", ""}));
        ASSERT_EQ(b.flags.RunEnds.size(), 2u) << testing::PrintToString(b.t.promptTexts());
        const sourcecal::RecordHistory records = sourcecal::ReadAllRecords(data.path(), "US44010123");
        ASSERT_EQ(records.records.size(), 2u) << testing::PrintToString(records.errors) << testing::PrintToString(b.t.promptTexts());
        for (int run = 0; run < 2; ++run) {
            const platform::RunEnd& end = b.flags.RunEnds[static_cast<std::size_t>(run)];
            EXPECT_EQ(end.run, "Calibration of RF Source " + std::to_string(run + 1) + ", RF IN/OUT");
            EXPECT_EQ(end.verdict, "PASS");
            ASSERT_TRUE(end.record.has_value());
            EXPECT_TRUE(std::filesystem::exists(*end.record));
            EXPECT_NE(end.note.find("The check after the new factors measured 28 points; the largest error, "),
                      std::string::npos)
                << end.note;
            EXPECT_NE(end.note.find(answer == platform::Answer::Yes
                                        ? "The new factors are stored in the test set."
                                        : "The new factors were not stored: they are in use only until the test set "
                                          "is switched off."),
                      std::string::npos)
                << end.note;
            EXPECT_EQ(records.records[static_cast<std::size_t>(run)].factorsStored, answer == platform::Answer::Yes);
        }
        // The check's chart showed only what the check judges, against its own limit.
        for (const FakeRunWindow::Point& point : b.view.results.plotted)
            EXPECT_EQ(point.series, sourcecal::PlotSeries::Verification);
        // The window showed the last run's end before the store question.
        EXPECT_EQ(b.view.results.runEnd.rfind("Calibration of RF Source 2, RF IN/OUT: PASS. The check after", 0), 0u);
        EXPECT_NE(b.view.results.runEnd.find(b.flags.RunEnds.back().record->string()), std::string::npos);
    }
}

// A test set that leaves the bus during a calibration: one message naming the command, the run
// INCOMPLETE, and its end says what could not be put back; nothing more is sent to it.
TEST(ControlPanel, ATestSetThatLeavesTheBusEndsTheRunWithOneMessageAndSaysWhatItLeft)
{
    PanelBench b;
    b.t.bench.setFault(kTestSetAddress,
                       {.kind = sim::FaultKind::Gone, .header = "pl13:stat:rfs1:freq", .nth = 3, .times = 1, .delayMs = 600000});
    b.panel.Calibrate();
    ASSERT_EQ(b.t.prompter.shown().size(), 1u) << testing::PrintToString(b.t.promptTexts());
    EXPECT_EQ(b.t.prompter.shown().front().prompt.text.rfind(
                  "Encountered an error while sending a command to the test set (\"pl13:stat:rfs1:freq ", 0),
              0u);
    ASSERT_EQ(b.flags.RunEnds.size(), 1u);
    const platform::RunEnd& end = b.flags.RunEnds.front();
    EXPECT_EQ(end.verdict, "INCOMPLETE");
    EXPECT_NE(end.note.find("The test set does not answer: its level correction could not be switched back on."),
              std::string::npos)
        << end.note;
    EXPECT_NE(end.note.find("The test set does not answer: it could not be put back as the runs found it."),
              std::string::npos)
        << end.note;
    EXPECT_TRUE(b.view.visible);  // the panel is back

    // Found again, the test set is calibrated afresh: what the last run could not put back is that
    // run's, not this one's.
    b.t.bench.clearFaults(kTestSetAddress);
    b.t.clock.advance(660000);  // past its ten minutes off the bus
    b.t.gpib.Check();
    b.t.prompter.queue(platform::Answer::No);
    b.panel.Calibrate();
    ASSERT_EQ(b.flags.RunEnds.size(), 2u) << testing::PrintToString(b.t.promptTexts());
    EXPECT_EQ(b.flags.RunEnds.back().verdict, "PASS");
    EXPECT_EQ(b.flags.RunEnds.back().note.find("does not answer"), std::string::npos) << b.flags.RunEnds.back().note;
}

// The store and the writing of the new factors show in the wait window, what they are for and the
// time left; the engineer never looks at an empty screen while the factors are stored.
TEST(ControlPanel, TheStoreAndTheWritingShowTheirWaits)
{
    PanelBench b;
    RecordingWaitDisplay display;
    b.t.clock.showWaitsOn(&display);
    b.t.prompter.queue(platform::Answer::Yes);
    b.panel.Calibrate();
    b.t.clock.showWaitsOn(nullptr);
    std::vector<std::string> purposes;
    for (const RecordingWaitDisplay::Wait& wait : display.shown)
        purposes.push_back(wait.purpose);
    EXPECT_NE(std::find(purposes.begin(), purposes.end(), "Storing calibration files... Do not interrupt power."),
              purposes.end())
        << testing::PrintToString(purposes);
    EXPECT_NE(std::find(purposes.begin(), purposes.end(), "Writing the new cal factors into rfsrc1_level_sys_loss"),
              purposes.end())
        << testing::PrintToString(purposes);
    const std::int64_t storeLeft = display.lastLeftOf["Storing calibration files... Do not interrupt power."];
    EXPECT_GT(storeLeft, 0);
    EXPECT_LT(storeLeft, instrument::kStoreLimitMs);
    EXPECT_EQ(display.open, 0);
}

// On a demonstration bench (the instruments and the waits on them at a fiftieth of the time) the
// store shows how long it can take there, and what is left of that.
TEST(ControlPanel, TheStoreShowsTheTimeItCanTakeAtTheBenchsPace)
{
    PanelBench b(0.02);
    RecordingWaitDisplay display;
    b.t.clock.showWaitsOn(&display);
    b.t.prompter.queue(platform::Answer::Yes);
    b.panel.Calibrate();
    b.t.clock.showWaitsOn(nullptr);
    const std::string storing = "Storing calibration files... Do not interrupt power.";
    const auto store = std::find_if(display.shown.begin(), display.shown.end(),
                                    [&](const RecordingWaitDisplay::Wait& w) { return w.purpose == storing; });
    ASSERT_NE(store, display.shown.end());
    EXPECT_EQ(store->totalMs, instrument::kStoreLimitMs / 50);
    EXPECT_GT(display.lastLeftOf[storing], 0);
    EXPECT_LT(display.lastLeftOf[storing], store->totalMs);
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

// A test set that does not tell its settings is calibrated all the same, and the last run's end
// says it was not put back.
TEST(ControlPanel, ATestSetThatDoesNotTellItsSettingsIsSaidNotPutBack)
{
    PanelBench b;
    b.t.bench.setFault(kTestSetAddress,
                       {.kind = sim::FaultKind::GivenReply, .header = "syst:corr:stat?", .times = 1, .text = "2"});
    b.t.prompter.queue(platform::Answer::No);
    b.panel.Calibrate();
    ASSERT_EQ(b.flags.RunEnds.size(), 1u);
    EXPECT_EQ(b.flags.RunEnds.back().verdict, "PASS");
    EXPECT_NE(b.flags.RunEnds.back().note.find("The test set did not tell its settings before the runs, so they were "
                                               "not put back"),
              std::string::npos)
        << b.flags.RunEnds.back().note;
}

// Abort brings the panel back while the run gets to its next point: it says the run is stopping,
// then, once it has, how it ended.
TEST(ControlPanel, APanelBackWhileItsRunStopsSaysSoThenHowItEnded)
{
    PanelBench b;
    b.t.clock.onPump([&b] {
        if (b.t.clock.waits().size() == 6 && !b.flags.RunAborted) {
            b.flags.RunAborted = true;  // as the run window's Abort does, with the panel's own steps
            b.panel.AbortSteps();
        }
    });
    b.panel.Calibrate();
    b.t.clock.onPump({});
    ASSERT_GE(b.view.statuses.size(), 2u);
    EXPECT_EQ(b.view.statuses[0], "Stopping: the run ends after the step it is in.");
    EXPECT_EQ(b.view.statuses.back().rfind("Calibration of RF Source 1, RF IN/OUT: ABORTED.", 0), 0u)
        << b.view.statuses.back();
    EXPECT_TRUE(b.view.visible);
}

}  // namespace
