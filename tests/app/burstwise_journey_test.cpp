// Burstwise as the engineer runs it: the whole program put together as main does, on the
// simulated bench of the delivered settings, driven through its real windows. A whole verification
// from the splash to E&xit, and the program ended in the middle of it.
#include "burstwise_bench.h"
#include "burstwise_journey.h"
#include "case_name.h"
#include "screenshot.h"
#include "test_bench.h"

#include "burstwise/bbgen_delays.h"
#include "burstwise/ui/frm_do_test.h"
#include "sim/transcript.h"
#include "platform/atomic_file.h"
#include "platform/text.h"
#include "results/run_record.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <iterator>

namespace {

using testing_support::BurstwiseJourney;
using testing_support::JourneyState;

const std::vector<std::string> kBands{"GSM450", "GSM850", "PGSM", "DCS", "PCS"};

// The bands in the order the window named them.
std::vector<std::string> bandsShown(const std::vector<std::string>& statuses)
{
    std::vector<std::string> bands;
    for (const std::string& status : statuses) {
        const std::string band = status.substr(0, status.find(':'));
        if (!band.empty() && (bands.empty() || bands.back() != band))
            bands.push_back(band);
    }
    return bands;
}

TEST(BurstwiseJourney, AWholeVerificationFromTheSplashToExitPassesAndLeavesTheTestSetAsFound)
{
    BurstwiseJourney journey;
    bool splashSearched = false;
    journey.onEveryState([&](const JourneyState& state) {
        splashSearched = splashSearched || state.where == "frmSplash Looking for T530s";
    });
    journey.inTheWizard([&] { journey.goThroughTheWizard(); });
    journey.afterTheRun([&] {
        journey.expectRunEnded("Pass", "PASS");
        const std::vector<std::string> rows = journey.gridRows();
        ASSERT_EQ(rows.size(), 3u + 5u * 14u);
        EXPECT_EQ(rows[0], "Frequency|Source|Test|Value|Lo Lim|Hi Lim|Unit|Result");
        // The test set, the delay tables brought to the references from both files, its
        // application and revision, the verdict.
        const std::vector<std::string> information = platform::split(rows[1], '|');
        ASSERT_EQ(information.size(), 8u);
        EXPECT_EQ(information[0], BurstwiseJourney::kSerialNumber);
        EXPECT_EQ(information[3], "C:DD");
        EXPECT_EQ(information[4], "K3107");
        EXPECT_EQ(information[5], "A.02.20");
        EXPECT_EQ(information[7], "Pass");
        // Each value as the sources' hidden quality makes it.
        EXPECT_EQ(testing_support::ExpectResultsFromTheTruth(rows, journey.testSet()), 5 * 14);
        journey.saveResults();
        journey.printResultsCancelled();
        journey.exitProgram();
    });
    EXPECT_EQ(journey.run(), 0);

    EXPECT_TRUE(splashSearched) << "the splash did not show the search";
    EXPECT_EQ(journey.promptTexts(), std::vector<std::string>{});
    // The run said where it was: the test set's serial number and that nothing had started, the
    // calibration, then every band in turn, each through its power levels and its sources' tests.
    const std::vector<std::string>& statuses = journey.statusesSeen();
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], ": Not Started");
    EXPECT_EQ(statuses[1], ": Calibrating source");
    EXPECT_EQ(bandsShown(statuses), kBands) << testing::PrintToString(statuses);
    for (const std::string& band : kBands) {
        std::vector<std::string> expected{band + ": Finding power thresholds for " + band};
        for (int config = 0; config < 4; ++config)
            for (const char* test : {"Running Source 1 GMSK Power", "Source 1 GMSK PFER", "Source 1 GMSK PVT",
                                     "Running Source 1 EPSK Power", "Source 1 EPSK Mod Acc"})
                expected.push_back(band + ": " + test);
        for (const char* test : {"Source 2 GMSK PFER", "Source 2 PVT", "Source 2 GMSK Power"})
            expected.push_back(band + ": " + test);
        if (band == kBands.back())
            expected.push_back(band + ": Test Complete");
        std::vector<std::string> shown;
        std::copy_if(statuses.begin(), statuses.end(), std::back_inserter(shown),
                     [&band](const std::string& status) { return status.rfind(band + ": ", 0) == 0; });
        EXPECT_EQ(shown, expected);
    }
    EXPECT_EQ(journey.bench().rejectedCommands(), std::vector<std::string>{});
    // The test set as found, but for the delay tables the run was for.
    EXPECT_TRUE(journey.testSet().userCorrection());
    testing_support::ExpectReferenceTables(journey.testSet(), burstwise::ReadDelayReferences(journey.programFolder()));
    const results::RunRecordHistory history = results::ReadRunRecords(journey.dataFolder(), BurstwiseJourney::kSerialNumber);
    ASSERT_EQ(history.records.size(), 1u) << testing::PrintToString(history.errors);
    EXPECT_EQ(history.records[0].verdict, "PASS");
    EXPECT_EQ(history.records[0].points.size(), 70u);
}

// A reference file that is no reference stops the calibration in front of the engineer: the
// window says where, writes nothing into the test set and does not read Pass.
TEST(BurstwiseJourney, AnEmptyLineInAReferenceFileStopsTheCalibrationOverTheWindow)
{
    BurstwiseJourney journey;
    const std::filesystem::path file = journey.programFolder() / burstwise::kDataDelayFile;
    ASSERT_TRUE(platform::ReplaceFile(file, "6.46098E-04\r\n\r\n0\r\n3.367E-05\r\n3.367E-05\r\n0\r\n"));
    std::optional<std::vector<std::vector<double>>> tablesFound;
    std::vector<std::string> promptedOver;
    journey.onEveryState([&](const JourneyState& state) {
        if (!tablesFound && journey.program().bus() != nullptr)
            tablesFound = testing_support::ActiveDelayTables(journey.testSet());
        if (state.kind == JourneyState::Kind::Prompt)
            promptedOver.push_back(journey.topWindow() == journey.program().window() ? "frmDoTest" : "elsewhere");
    });
    journey.inTheWizard([&] { journey.goThroughTheWizard(); });
    journey.afterTheRun([&] {
        journey.expectRunEnded("Fail", "FAIL");
        const std::vector<std::string> information = platform::split(journey.gridRows()[1], '|');
        ASSERT_EQ(information.size(), 8u);
        EXPECT_EQ(information[3], burstwise::kCalibrationFailedMarker);
        EXPECT_EQ(information[7], "Fail");
        journey.exitProgram();
    });
    EXPECT_EQ(journey.run(), 0);

    EXPECT_EQ(journey.promptTexts(),
              (std::vector<std::string>{"Burstwise: The baseband generator delays were not calibrated: " + file.string() +
                                            ", line 2: an empty line is not a number",
                                        std::string("Burstwise: ") + burstwise::TestSequence::kErrorMessage}));
    EXPECT_EQ(promptedOver, (std::vector<std::string>{"frmDoTest", "frmDoTest"}));
    ASSERT_TRUE(tablesFound.has_value());
    EXPECT_EQ(testing_support::ActiveDelayTables(journey.testSet()), *tablesFound);
    const std::vector<std::string> writes = journey.bench().transcript().writes(BurstwiseJourney::kTestSetResource);
    EXPECT_EQ(std::count_if(writes.begin(), writes.end(),
                            [](const std::string& w) { return w.rfind("PL13:CAL:DATA ", 0) == 0 || w == "PL13:CAL:STOR"; }),
              0);
}

TEST(BurstwiseJourney, ASecondCopyIsRefusedBeforeItTouchesTheBus)
{
    BurstwiseJourney journey;
    EXPECT_EQ(journey.run(true), 0);
    EXPECT_EQ(journey.promptTexts(), std::vector<std::string>{"Already running: This program is already running."});
    EXPECT_EQ(journey.program().bus(), nullptr);
    EXPECT_EQ(journey.program().window(), nullptr);
}

// After the run the program ends as a handler of its window asked it to, an error nobody expected
// shown first.
struct EndAfterTheRun {
    const char* name;
    std::function<void(platform::Clock&)> ask;
    int exitCode;
    std::vector<std::string> prompts;
};

class BurstwiseEndAfterTheRun : public testing::TestWithParam<EndAfterTheRun> {};

TEST_P(BurstwiseEndAfterTheRun, EndsWithTheCodeItWasAskedFor)
{
    BurstwiseJourney journey;
    journey.inTheWizard([&] { journey.goThroughTheWizard(); });
    journey.afterTheRun([&] { GetParam().ask(journey.clock()); });
    EXPECT_EQ(journey.run(), GetParam().exitCode);
    EXPECT_EQ(journey.promptTexts(), GetParam().prompts);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, BurstwiseEndAfterTheRun,
    testing::Values(EndAfterTheRun{"WithACode", [](platform::Clock& clock) { clock.requestEnd(3); }, 3, {}},
                    EndAfterTheRun{"OnAnUnexpectedError",
                                   [](platform::Clock& clock) { clock.requestEndOnError("a fault of the test"); }, 70,
                                   {"Burstwise: The program met an error it cannot recover from and will end:\r\n\r\n"
                                    "a fault of the test"}}),
    testing_support::CaseName());

TEST(BurstwiseJourney, AWrongTestApplicationIsToldAndEndsTheProgramBeforeAnythingIsChanged)
{
    BurstwiseJourney journey;
    testing_support::ReplaceInFile(journey.programFolder() / "SimBench.ini", "Active = K3107A", "Active = K3101A");
    EXPECT_EQ(journey.run(), 1);
    EXPECT_EQ(journey.promptTexts(),
              std::vector<std::string>{"Wrong TA/LA revision: This test can only be run on an instrument running \r\nthe "
                                       "K3107 TA,K3110 TA, or K3111 LA\r\n\r\nPlease switch to one of these "
                                       "applications and run this test again"});
    EXPECT_TRUE(journey.testSet().userCorrection());
    EXPECT_EQ(journey.bench().rejectedCommands(), std::vector<std::string>{});
}

// An error nobody expected, thrown where a window event of that state would run: it is shown, and
// the program ends with its own exit code, the corrections back on once they were switched off.
struct UnexpectedError {
    const char* name;
    std::function<bool(const JourneyState&)> at;
};

class BurstwiseUnexpectedError : public testing::TestWithParam<UnexpectedError> {};

TEST_P(BurstwiseUnexpectedError, IsShownAndEndsTheProgram)
{
    BurstwiseJourney journey;
    journey.inTheWizard([&] { journey.goThroughTheWizard(); });
    bool thrown = false;
    journey.onEveryState([&](const JourneyState& state) {
        if (!thrown && GetParam().at(state)) {
            thrown = true;
            throw std::runtime_error("a fault of the test");
        }
    });
    EXPECT_EQ(journey.run(), 70);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(journey.promptTexts(),
              std::vector<std::string>{"Burstwise: The program met an error it cannot recover from and will end:\r\n\r\n"
                                       "a fault of the test"});
    EXPECT_TRUE(journey.testSet().userCorrection());
}

INSTANTIATE_TEST_SUITE_P(
    States, BurstwiseUnexpectedError,
    testing::Values(UnexpectedError{"InTheSearch",
                                    [](const JourneyState& s) { return s.where == "frmSplash Looking for T530s"; }},
                    UnexpectedError{"MidBand",
                                    [](const JourneyState& s) { return s.where == "frmDoTest PGSM: Source 1 GMSK PVT"; }}),
    testing_support::CaseName());

// What the program must leave when the engineer ends it before the run has ended: it ends at
// once, with nothing asked but `asked`, the test set's corrections back on, no command rejected.
void expectEndedAtOnce(BurstwiseJourney& journey, int exitCode, bool afterTheRunReached,
                       const std::vector<std::string>& asked = {})
{
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(journey.ended());
    EXPECT_FALSE(afterTheRunReached) << "the run went on to its end";
    EXPECT_EQ(journey.promptTexts(), asked);
    EXPECT_TRUE(journey.testSet().userCorrection());
    EXPECT_EQ(journey.bench().rejectedCommands(), std::vector<std::string>{});
}

struct WizardLeft {
    const char* name;
    int step;
    bool closeBox;  // the wizard's close box instead of Cancel
};

class BurstwiseLeftInTheWizard : public testing::TestWithParam<WizardLeft> {};

TEST_P(BurstwiseLeftInTheWizard, EndsBeforeAnythingIsMeasuredOrWritten)
{
    BurstwiseJourney journey;
    bool afterTheRun = false;
    journey.inTheWizard([&] {
        for (int step = 1; step < GetParam().step; ++step)
            journey.pressNext(step);
        if (GetParam().closeBox)
            journey.closeWizard(GetParam().step);
        else
            journey.cancelWizard(GetParam().step);
    });
    journey.afterTheRun([&] { afterTheRun = true; });
    expectEndedAtOnce(journey, journey.run(), afterTheRun);
    const std::vector<std::string> writes = journey.bench().transcript().writes(BurstwiseJourney::kTestSetResource);
    EXPECT_EQ(std::count_if(writes.begin(), writes.end(),
                            [](const std::string& w) { return w.rfind("PL13:CAL:", 0) == 0 || w.rfind("INIT", 0) == 0; }),
              0);
    EXPECT_FALSE(std::filesystem::exists(journey.dataFolder() / "Calibration records"));
}

INSTANTIATE_TEST_SUITE_P(Ways, BurstwiseLeftInTheWizard,
                         testing::Values(WizardLeft{"CancelAtTheFirstStep", 1, false},
                                         WizardLeft{"CloseBoxAtTheSecondStep", 2, true},
                                         WizardLeft{"CancelAtGo", 3, false}),
                         testing_support::CaseName());

struct RunLeft {
    const char* name;
    // The state the engineer leaves in.
    std::function<bool(const JourneyState&, BurstwiseJourney&)> reached;
    bool closeBox;  // the window's close box instead of E&xit
    int bandsMeasured;  // the bands whose results were in the grid when the engineer left
    // Left before the delay tables were whole: the test set's tables are as it was found with.
    bool tablesAsFound = false;
};

const std::string kEndRunAsked = std::string("Burstwise: ") + burstwise::frmDoTest::kEndRunQuestion;

class BurstwiseLeftMidRun : public testing::TestWithParam<RunLeft> {};

TEST_P(BurstwiseLeftMidRun, EndsAtOnceWithTheCorrectionsBackAndTheRunRecordedIncomplete)
{
    std::vector<std::string> sentAfter;  // what the test set was sent once the engineer left
    BurstwiseJourney journey;
    bool afterTheRun = false;
    std::string leftAt;
    std::optional<std::vector<std::vector<double>>> tablesFound;
    int resultRowsAtLeaving = -1;
    journey.inTheWizard([&] { journey.goThroughTheWizard(); });
    journey.onEveryState([&](const JourneyState& state) {
        if (!tablesFound && journey.program().bus() != nullptr)
            tablesFound = testing_support::ActiveDelayTables(journey.testSet());
        if (journey.ended() || !leftAt.empty() || !GetParam().reached(state, journey))
            return;
        leftAt = state.where + " after " + journey.lastCommand();
        resultRowsAtLeaving = std::max<int>(0, static_cast<int>(journey.gridRows().size()) - 3);
        journey.bench().transcript().onEvent = [&sentAfter](const sim::BusEvent& event) {
            if (event.kind == sim::BusEvent::Kind::Write)
                sentAfter.push_back(event.text.substr(0, event.text.find('\n')));
        };
        if (GetParam().closeBox)
            journey.closeWindow();
        else
            journey.pressExit();
    });
    journey.afterTheRun([&] { afterTheRun = true; });
    // Asked first, then at once.
    expectEndedAtOnce(journey, journey.run(), afterTheRun, {kEndRunAsked});
    ASSERT_FALSE(leftAt.empty()) << "the state was never reached";
    // Nothing more is measured: the corrections are put back, and the tables if they were left
    // half-written.
    const auto corrections = std::find(sentAfter.begin(), sentAfter.end(), "SYSTem:CORRection:STATe 1");
    EXPECT_EQ(std::vector<std::string>(corrections, sentAfter.end()),
              (std::vector<std::string>{"SYSTem:CORRection:STATe 1", "SYSTEM:ERR?"}))
        << leftAt;
    const std::vector<std::string> writtenBack(sentAfter.begin(), corrections);
    EXPECT_EQ(writtenBack.empty(), !GetParam().tablesAsFound) << testing::PrintToString(writtenBack);
    // Only the table that was written is written back.
    EXPECT_EQ(std::count_if(writtenBack.begin(), writtenBack.end(),
                            [](const std::string& c) { return c.find("tdma_bbgen_data_delay") != std::string::npos; }),
              0);
    for (const std::string& command : writtenBack)
        EXPECT_TRUE((command.rfind("PL13:CAL:", 0) == 0 && command != "PL13:CAL:STOR") || command == "SYSTEM:ERR?") << command;
    if (GetParam().tablesAsFound) {
        ASSERT_TRUE(tablesFound.has_value());
        EXPECT_EQ(testing_support::ActiveDelayTables(journey.testSet()), *tablesFound) << leftAt;
    }
    const results::RunRecordHistory history = results::ReadRunRecords(journey.dataFolder(), BurstwiseJourney::kSerialNumber);
    ASSERT_EQ(history.records.size(), 1u) << leftAt << testing::PrintToString(history.errors);
    EXPECT_EQ(history.records[0].verdict, "INCOMPLETE") << leftAt;
    // What was measured is kept: every result the window showed.
    EXPECT_EQ(resultRowsAtLeaving, 14 * GetParam().bandsMeasured) << leftAt;
    EXPECT_EQ(static_cast<int>(history.records[0].points.size()), resultRowsAtLeaving) << leftAt;
}

// Answered No, the question leaves the run as it was: it goes on to its end and its verdict.
TEST(BurstwiseJourney, ExitAnsweredNoLetsTheRunGoOn)
{
    BurstwiseJourney journey;
    bool asked = false;
    journey.inTheWizard([&] { journey.goThroughTheWizard(); });
    journey.onEveryState([&](const JourneyState& state) {
        if (asked || state.where != "frmDoTest PGSM: Source 1 GMSK PVT")
            return;
        asked = true;
        journey.pressExit(platform::Answer::No);
        journey.closeWindow(platform::Answer::No);
    });
    journey.afterTheRun([&] {
        journey.expectRunEnded("Pass", "PASS");
        EXPECT_EQ(testing_support::ExpectResultsFromTheTruth(journey.gridRows(), journey.testSet()), 5 * 14);
        journey.exitProgram();
    });
    EXPECT_EQ(journey.run(), 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(journey.promptTexts(), (std::vector<std::string>{kEndRunAsked, kEndRunAsked}));
    EXPECT_TRUE(journey.testSet().userCorrection());
}

bool inWait(const JourneyState& state, std::int64_t ms)
{
    return state.waitMs == ms;
}

INSTANTIATE_TEST_SUITE_P(
    States, BurstwiseLeftMidRun,
    testing::Values(
        // The delay calibration's wait between its two tables, and while the test set stores them.
        RunLeft{"ExitBetweenTheDelayTables",
                [](const JourneyState& s, BurstwiseJourney&) {
                    return inWait(s, 1000) && s.where == "frmDoTest : Calibrating source";
                },
                false, 0, true},
        RunLeft{"ExitWhileTheDelaysAreStored", [](const JourneyState& s, BurstwiseJourney&) { return inWait(s, 3000); }, false,
                0},
        RunLeft{"QuitWhileTheDelaysAreStored", [](const JourneyState& s, BurstwiseJourney&) { return inWait(s, 3000); }, true,
                0},
        RunLeft{"ExitInTheThresholdSearch",
                [](const JourneyState& s, BurstwiseJourney&) {
                    return s.where == "frmDoTest GSM850: Finding power thresholds for GSM850";
                },
                false, 1},
        // Mid-band, while a measurement's completion is polled.
        RunLeft{"QuitInAModulationMeasurement",
                [](const JourneyState& s, BurstwiseJourney& j) {
                    return s.where == "frmDoTest PGSM: Source 1 EPSK Mod Acc" && j.lastCommand() == "INIT:DONE?";
                },
                true, 2},
        RunLeft{"ExitInASource2Measurement",
                [](const JourneyState& s, BurstwiseJourney& j) {
                    return s.where == "frmDoTest DCS: Source 2 PVT" && j.lastCommand() == "INIT:DONE?";
                },
                false, 3},
        // Between two bands' settling waits.
        RunLeft{"QuitInAConfigurationsWait",
                [](const JourneyState& s, BurstwiseJourney&) {
                    return inWait(s, 1000) && s.where.rfind("frmDoTest PCS: ", 0) == 0;
                },
                true, 4}),
    testing_support::CaseName());

// Burstwise's test window as the README shows it: a whole run on the delivered bench, its results
// in the grid.
TEST(BurstwiseReadme, TheTestWindowAfterARun)
{
    BurstwiseJourney journey;
    journey.inTheWizard([&] { journey.goThroughTheWizard(); });
    journey.afterTheRun([&] {
        QWidget* window = journey.topWindow();
        ASSERT_NE(window, nullptr);
        testing_support::TakeScreenshot(*window, "burstwise-main-window");
        journey.exitProgram();
    });
    EXPECT_EQ(journey.run(), 0);
}

}  // namespace
