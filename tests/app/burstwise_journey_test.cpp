// Burstwise as the engineer runs it: the whole program put together as main does, on the
// simulated bench of the delivered settings, driven through its real windows. A whole verification
// from the splash to E&xit, and the program ended in the middle of it.
#include "burstwise_bench.h"
#include "burstwise_journey.h"
#include "case_name.h"

#include "burstwise/bbgen_delays.h"
#include "platform/text.h"
#include "results/run_record.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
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
    journey.inTheWizard([&] {
        journey.pressNext(1);
        journey.pressNext(2);
        journey.pressGo();
    });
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

}  // namespace
