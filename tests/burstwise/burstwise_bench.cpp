/*
 * Sets up the simulated benches that Burstwise tests run on. BurstwiseBench adds one test set to
 * the simulator, lets the program's own search find it and keeps the session for source setup and
 * measurements. SequenceBench builds on that bench and feeds a TestSequence with its services, a
 * fixed start time and a temporary record folder. A run then goes through prepare, test and
 * tidy-up, after which the results grid can be read back as plain text lines.
 */
#include "burstwise_bench.h"

#include "burstwise/measurements.h"
#include "platform/text.h"

#include <gtest/gtest.h>

namespace testing_support {

sim::T530Config burstwiseTestSet()
{
    sim::T530Config config = t530Config(4);
    config.testApplications.push_back({"K3107A", "A.02.20", "GSM/GPRS Mobile Test"});
    config.activeTestApplication = "K3107A";
    return config;
}

namespace {

// The session to the one T530 the search found.
visa::ViSession searchedSession(burstwise::clsVisa& visaSession)
{
    visaSession.seekT530s();
    // EXPECT rather than ASSERT, because ASSERT can only return from a void function. A wrong
    // count is therefore reported and the next line still runs.
    EXPECT_EQ(visaSession.numT530s(), 1);
    return visaSession.getT530(0).VantorVI();
}

}  // namespace

// Members initialise in declaration order, so the test set is on the bench before visaSession is
// built and searchedSession looks for it. Moving vi above testSet or visaSession in the struct
// would break the search.
BurstwiseBench::BurstwiseBench(sim::T530Config config, double timeScale, std::uint32_t seed)
    : t(runtimeDataFolder() / "InstrInfo.txt", timeScale, seed), testSet(&t.addTestSet(std::move(config))),
      vi(searchedSession(visaSession))
{
}

void BurstwiseBench::prepareSource1(int band)
{
    // The setup steps return true on an error, hence ASSERT_FALSE. A failed step leaves only this
    // function; the calling test carries on.
    ASSERT_FALSE(setup.initialiseSource(burstwise::kSource1, band)) << testing::PrintToString(t.rejected());
    ASSERT_FALSE(setup.findPowerThresholds(band));
    ASSERT_FALSE(setup.measureSource1CWPowers());
}

SequenceBench::SequenceBench(sim::T530Config config, double timeScale, std::uint32_t seed, std::string userLocale)
    : b(std::move(config), timeScale, seed), locale(std::move(userLocale))
{
    newSequence();
}

burstwise::TestSequence& SequenceBench::newSequence()
{
    burstwise::TestSequenceServices services{b.visaSession,
                                             b.t.prompter,
                                             b.settings,
                                             references,
                                             locale,
                                             [] {
                                                 // A fixed start time keeps the times in the run
                                                 // records repeatable. tm_mon counts from 0 and
                                                 // tm_year from 1900, so 11 is the twelfth month and
                                                 // 126 stands for 1900 + 126.
                                                 std::tm start{};
                                                 start.tm_hour = 14;
                                                 start.tm_min = 5;
                                                 start.tm_mday = 14;
                                                 start.tm_mon = 11;
                                                 start.tm_year = 126;
                                                 return start;
                                             }};
    services.records = results::RunRecordSettings{data.path(), BenchStandards(), services.localTime};
    // The assignment destroys the previous sequence, so references to it from an earlier call
    // dangle. The bench and the window stay, and the window's recorded lists keep growing across
    // runs.
    sequence = std::make_unique<burstwise::TestSequence>(std::move(services), window);
    return *sequence;
}

burstwise::RunOutcome SequenceBench::run()
{
    sequence->prepareForTest(0);
    burstwise::RunOutcome outcome = sequence->runTest();
    sequence->tidyUp();
    return outcome;
}

std::vector<std::string> SequenceBench::gridRows() const
{
    std::vector<std::string> rows;
    const burstwise::ResultsGrid& grid = sequence->grid();
    for (int row = 0; row < grid.rows(); ++row) {
        std::string text;
        for (int column = 0; column < burstwise::ResultsGrid::kColumns; ++column)
            text += (column == 0 ? "" : "|") + platform::trim(grid.cell(row, column).text);
        rows.push_back(text);
    }
    return rows;
}

std::vector<std::string> SequenceBench::failingRows() const
{
    std::vector<std::string> rows;
    const burstwise::ResultsGrid& grid = sequence->grid();
    // Result rows start at index 3; the rows above them carry no verdict to check.
    for (int row = 3; row < grid.rows(); ++row) {
        const std::string& result = grid.cell(row, burstwise::kVerdictColumn).text;
        // Anything but the exact text counts as failing, so "Fail (11)" and an empty verdict are
        // listed too.
        if (result != "Pass")
            rows.push_back(grid.cell(row, 1).text + " " + grid.cell(row, 2).text + " " + result);
    }
    return rows;
}

std::string SequenceBench::correctionState()
{
    return b.t.ask(kTestSetAddress, "SYSTem:CORRection:STATe?");
}

}  // namespace testing_support
