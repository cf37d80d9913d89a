/*
 * Sets up a simulated T530 with the GSM/GPRS application, connects Burstwise's classes to it and
 * judges what a run leaves in its results grid. A BurstwiseBench searches for the test set while
 * it is being constructed, so the session is there before a test body starts; a SequenceBench
 * holds such a bench and runs a whole TestSequence on it. Grid contents travel as text: GridRows
 * joins the cells with "|", and ExpectResultsFromTheTruth splits the lines again and compares the
 * values with the simulator's hidden source quality. The delay table helpers read the simulated
 * calibration files, active or stored.
 */
#include "burstwise_bench.h"

#include "burstwise/measurements.h"
#include "platform/text.h"
#include "sim/calibration_files.h"

#include <cmath>
#include <functional>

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
    EXPECT_EQ(visaSession.numT530s(), 1);
    return visaSession.getT530(0).VantorVI();
}

}  // namespace

// The order of the members in the struct matters here: the test set is added first, then
// visaSession is built, and only then does the search for vi run, which has to find that test set.
// The setup member comes last because it is given vi, view and levels.
BurstwiseBench::BurstwiseBench(sim::T530Config config, double timeScale, std::uint32_t seed)
    : t(runtimeDataFolder() / "InstrInfo.txt", timeScale, seed), testSet(&t.addTestSet(std::move(config))),
      vi(searchedSession(visaSession))
{
}

// The steps build on each other, so the first one that returns true ends the method. ASSERT_FALSE
// leaves only this method; the calling test carries on unless it checks for a fatal failure
// itself.
void BurstwiseBench::prepareSource1(int band)
{
    ASSERT_FALSE(setup.initialiseSource(burstwise::kSource1, band)) << testing::PrintToString(t.rejected());
    ASSERT_FALSE(setup.findPowerThresholds(band));
    ASSERT_FALSE(setup.measureSource1CWPowers());
}

std::vector<std::string> GridRows(const burstwise::ResultsGrid& grid)
{
    std::vector<std::string> rows;
    for (int row = 0; row < grid.rows(); ++row) {
        std::string text;
        // Empty cells keep their place between the separators, so a cell's position in the line is
        // its column number. Cells " 1 " and "Pass" side by side become "1|Pass".
        for (int column = 0; column < burstwise::ResultsGrid::kColumns; ++column)
            text += (column == 0 ? "" : "|") + platform::trim(grid.cell(row, column).text);
        rows.push_back(text);
    }
    return rows;
}

namespace {

// What a healthy source reports for a measurement, from its hidden quality, and how far the
// readings' noise may move it (the grid shows the worst over a source's configurations).
struct BurstTruth {
    // Compared exactly with the trimmed third cell of a row.
    const char* test;
    std::function<double(const sim::T530::SourceQuality&)> value;
    double tolerance;
    // Source 1's bursts are reduced digitally, by up to 20 dB, with the error its quality draws.
    double perReductionError = 0;
};

const std::vector<BurstTruth>& burstTruths()
{
    using Quality = sim::T530::SourceQuality;
    // Built once and returned by reference; the look-up below takes begin() and end() from
    // separate calls, which must refer to the same vector.
    static const std::vector<BurstTruth> table{
        // A frequency error reading spreads by 2 Hz.
        {"GMSK Frequency Error", [](const Quality& q) { return q.frequencyErrorHz; }, 8},
        {"EPSK Frequency Error", [](const Quality& q) { return q.frequencyErrorHz; }, 8},
        // The phase errors as the source has them at its channel, a little more in a noisy burst
        // (the peak's sign is the noise's), shown to three decimals.
        {"GMSK RMS Phase Error", [](const Quality& q) { return q.rmsPhaseErrorDeg + 0.1; }, 0.12},
        {"GMSK Peak Phase Error", [](const Quality& q) { return q.peakPhaseErrorDeg + 0.4; }, 0.4005},
        {"GMSK Burst Flatness", [](const Quality& q) { return q.rippleDb; }, 0.012},
        // Each burst against its own CW power: the readings' noise and the reduction's error are
        // what is left.
        {"GMSK Power", [](const Quality&) { return 0.0; }, 0.08, 2},
        {"EPSK Power", [](const Quality&) { return 0.0; }, 0.08, 2},
        {"EPSK RMS EVM", [](const Quality& q) { return q.evmPercent + 0.1; }, 0.1},
        {"EPSK Origin Offset", [](const Quality& q) { return q.originOffsetDb; }, 1.2},
    };
    return table;
}

}  // namespace

// A row with too few cells or with no entry in burstTruths is a test failure and is not counted. A
// row whose value is out of tolerance is counted, since EXPECT_NEAR does not stop the loop. The
// count lets a test notice that nothing was compared.
int ExpectResultsFromTheTruth(const std::vector<std::string>& rows, const sim::T530& testSet, const std::string& onlyTest,
                              double shift)
{
    int checked = 0;
    // Result rows start at index 3, as in failingRows; a grid with three rows or fewer gives 0.
    for (std::size_t r = 3; r < rows.size(); ++r) {
        const std::vector<std::string> cells = platform::split(rows[r], '|');
        if (cells.size() < 4) {
            ADD_FAILURE() << "not a result row: " << rows[r];
            continue;
        }
        // Filtering before the look-up keeps rows of other tests from failing for want of a truth.
        if (!onlyTest.empty() && cells[2] != onlyTest)
            continue;
        const auto truth = std::find_if(burstTruths().begin(), burstTruths().end(),
                                        [&cells](const BurstTruth& t) { return cells[2] == t.test; });
        if (truth == burstTruths().end()) {
            ADD_FAILURE() << "no truth for " << rows[r];
            continue;
        }
        // A cell that is not a number becomes 1e9, far outside the tolerances, so it fails instead
        // of being skipped.
        const double value = platform::parseDecimal(cells[3]).value_or(1e9);
        const double shown = cells[2] == "GMSK Peak Phase Error" ? std::fabs(value) : value;
        // The quality of the source at its band's channel, the row's frequency.
        const sim::T530::SourceQuality quality =
            testSet.sourceQuality(cells[1] == "2" ? 2 : 1, platform::parseDecimal(platform::trim(cells[0])).value_or(0));
        // The allowance grows with the source's reduction error where the entry has a factor: for
        // "GMSK Power" and an error of -0.03 dB it is 0.08 + 2 * 0.03 = 0.14.
        EXPECT_NEAR(shown, truth->value(quality) + shift,
                    truth->tolerance + truth->perReductionError * std::fabs(quality.reductionErrorDb))
            << rows[r];
        ++checked;
    }
    return checked;
}

// The rows are copied, so a result taken before a run can be compared with one taken after it.
std::vector<std::vector<double>> ActiveDelayTables(const sim::T530& testSet)
{
    std::vector<std::vector<double>> held;
    for (int source : {1, 2}) {
        for (const std::string& name :
             {sim::CalibrationFiles::BbgenDelaySettingFile(source), sim::CalibrationFiles::BbgenDataDelayFile(source)}) {
            for (const std::vector<double>& row : testSet.calibrationFiles().active(name).rows)
                held.push_back(row);
        }
    }
    return held;
}

void ExpectReferenceTables(const sim::T530& testSet, const burstwise::DelayReferences& references)
{
    for (int source : {1, 2}) {
        const sim::CalibrationFile& settings =
            testSet.calibrationFiles().stored(sim::CalibrationFiles::BbgenDelaySettingFile(source));
        const sim::CalibrationFile& data = testSet.calibrationFiles().stored(sim::CalibrationFiles::BbgenDataDelayFile(source));
        // The reference table is flat and the file has five columns: index 7 is row 1, column 2.
        // Both sources are held against the same references.
        for (int index = 0; index < 25; ++index)
            EXPECT_EQ(settings.rows.at(static_cast<std::size_t>(index / 5)).at(static_cast<std::size_t>(index % 5)),
                      references.delaySettingTable.at(static_cast<std::size_t>(index)))
                << source << " " << index;
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(data.rows.at(static_cast<std::size_t>(row)).at(0), references.dataDelayTable.at(static_cast<std::size_t>(row)));
    }
}

// The sequence is created in the body, when the window, the data folder and the references
// declared after b already exist. Being declared last, it is also destroyed before them.
SequenceBench::SequenceBench(sim::T530Config config, double timeScale, std::uint32_t seed, std::string userLocale)
    : b(std::move(config), timeScale, seed), locale(std::move(userLocale))
{
    newSequence();
}

std::tm RunStart()
{
    // Months count from 0 and years from 1900, so 11 and 126 are December 2026. The other fields
    // stay zero; tm_wday is not worked out from the date.
    std::tm start{};
    start.tm_hour = 14;
    start.tm_min = 5;
    start.tm_mday = 14;
    start.tm_mon = 11;
    start.tm_year = 126;
    return start;
}

// Replaces the sequence held so far, so references to the old one or its grid end here. The bench,
// its test set and the data folder carry over.
burstwise::TestSequence& SequenceBench::newSequence()
{
    burstwise::TestSequenceServices services{b.visaSession,
                                             b.t.prompter,
                                             b.settings,
                                             references,
                                             locale,
                                             RunStart};
    // Taken from services.localTime so that records and sequence share one clock; this has to
    // happen before services is moved away.
    services.records = results::RunRecordSettings{data.path(), BenchStandards(), services.localTime};
    sequence = std::make_unique<burstwise::TestSequence>(std::move(services), window);
    return *sequence;
}

// The sequence is kept after tidyUp, so gridRows and failingRows can still read its grid.
burstwise::RunOutcome SequenceBench::run()
{
    sequence->prepareForTest(0);
    burstwise::RunOutcome outcome = sequence->runTest();
    sequence->tidyUp();
    return outcome;
}

std::vector<std::string> SequenceBench::gridRows() const
{
    return GridRows(sequence->grid());
}

std::vector<std::string> SequenceBench::failingRows() const
{
    std::vector<std::string> rows;
    const burstwise::ResultsGrid& grid = sequence->grid();
    for (int row = 3; row < grid.rows(); ++row) {
        const std::string& result = grid.cell(row, burstwise::kVerdictColumn).text;
        // Anything but the exact text "Pass" is listed, an empty verdict included.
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
