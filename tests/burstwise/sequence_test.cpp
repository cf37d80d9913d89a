// The whole verification run on the bench: the default run, its grid and verdict, the baseband
// delay calibration, reduced selections, and one bench fault per judged quantity.
#include "burstwise_bench.h"

#include "burstwise/bbgen_delays.h"
#include "sim/calibration_files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace burstwise;
using testing_support::SequenceBench;

sim::T530Config quietTestSet()
{
    sim::T530Config config = testing_support::burstwiseTestSet();
    config.bbgenDelays = sim::BbgenDelayContents::OffReference;
    return config;
}

std::size_t countOf(const std::vector<std::string>& writes, const std::string& prefix)
{
    return static_cast<std::size_t>(
        std::count_if(writes.begin(), writes.end(), [&prefix](const std::string& w) { return w.rfind(prefix, 0) == 0; }));
}

// The test set's delay tables hold exactly the reference values.
void expectReferenceTables(const sim::T530& testSet, const DelayReferences& references)
{
    for (int source : {1, 2}) {
        const sim::CalibrationFile& settings =
            testSet.calibrationFiles().stored(sim::CalibrationFiles::BbgenDelaySettingFile(source));
        const sim::CalibrationFile& data = testSet.calibrationFiles().stored(sim::CalibrationFiles::BbgenDataDelayFile(source));
        for (int index = 0; index < 25; ++index)
            EXPECT_EQ(settings.rows.at(static_cast<std::size_t>(index / 5)).at(static_cast<std::size_t>(index % 5)),
                      references.delaySettingTable.at(static_cast<std::size_t>(index)))
                << source << " " << index;
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(data.rows.at(static_cast<std::size_t>(row)).at(0), references.dataDelayTable.at(static_cast<std::size_t>(row)));
    }
}

TEST(BurstwiseRun, DefaultRunOverFiveBandsPassesAndCalibratesOnce)
{
    SequenceBench s(quietTestSet());
    ASSERT_EQ(s.run(), RunOutcome::Finished);

    const std::vector<std::string> rows = s.gridRows();
    ASSERT_EQ(rows.size(), 3u + 5u * 14u);
    EXPECT_EQ(rows[0], "Frequency|Source|Test|Value|Lo Lim|Hi Lim|Unit|Result");
    EXPECT_EQ(rows[1], "US44010123||2:05 PM Monday, December 14, 2026|C:DD|K3107|A.02.20||Pass");
    EXPECT_TRUE(s.sequence->grid().cell(1, 0).bold);
    EXPECT_TRUE(s.sequence->grid().cell(1, kVerdictColumn).bold);
    EXPECT_EQ(rows[2], "|||||||");
    EXPECT_EQ(rows[3].rfind("464000000|1|GMSK Frequency Error|", 0), 0u) << rows[3];
    EXPECT_EQ(rows.back().rfind("1959000000|2|GMSK Power|", 0), 0u) << rows.back();
    EXPECT_TRUE(s.failingRows().empty()) << testing::PrintToString(s.failingRows());
    EXPECT_EQ(s.window.verdict, "Pass");
    EXPECT_EQ(s.sequence->failCount(), 0);
    EXPECT_EQ(s.window.progressMaximum, 115);
    EXPECT_EQ(s.window.highestProgress, 115);
    EXPECT_EQ(s.window.progress, 0);
    EXPECT_TRUE(s.window.resultButtons);
    EXPECT_EQ(s.window.statuses.back(), "Test Complete");
    EXPECT_TRUE(s.b.t.prompter.shown().empty()) << s.b.t.prompter.lastText();
    EXPECT_EQ(s.correctionState(), "1");
    expectReferenceTables(*s.b.testSet, ReadDelayReferences(testing_support::runtimeDataFolder()));
    EXPECT_TRUE(s.b.t.rejected().empty()) << testing::PrintToString(s.b.t.rejected());

    // The tables are right now: a second run compares, writes nothing, stores nothing.
    s.b.t.bench.transcript().clear();
    s.newSequence();
    ASSERT_EQ(s.run(), RunOutcome::Finished);
    const std::vector<std::string> writes = s.b.t.writes(testing_support::kTestSetAddress);
    EXPECT_EQ(countOf(writes, "PL13:CAL:DATA?"), 60u);
    EXPECT_EQ(countOf(writes, "PL13:CAL:DATA "), 0u);
    EXPECT_EQ(countOf(writes, "PL13:CAL:STOR"), 0u);
    EXPECT_EQ(s.gridRows()[1], "US44010123||2:05 PM Monday, December 14, 2026||K3107|A.02.20||Pass");
    EXPECT_TRUE(s.b.t.rejected().empty());
}

TEST(BurstwiseRun, SavedTextIsTheGrid)
{
    SequenceBench s;
    s.run();
    const std::string saved = s.sequence->grid().savedText();
    std::vector<std::string> lines = platform::splitCrLf(saved);
    ASSERT_EQ(lines.back(), "");
    lines.pop_back();
    ASSERT_EQ(static_cast<int>(lines.size()), s.sequence->grid().rows());
    EXPECT_EQ(lines[0], "Frequency   , Source  , Test                      , Value     , Lo Lim   , Hi Lim   , Unit  , "
                        "      Result");
    EXPECT_EQ(saved.substr(saved.size() - 2), "\r\n");
    for (std::size_t row = 0; row < lines.size(); ++row)
        EXPECT_EQ(platform::split(lines[row], ',').size(), 8u) << lines[row];
}

}  // namespace
