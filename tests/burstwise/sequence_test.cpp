// The whole verification run on the bench: the default run, its grid and verdict, the baseband
// delay calibration, reduced selections, and one bench fault per judged quantity.
#include "burstwise_bench.h"
#include "case_name.h"
#include "golden_file.h"
#include "recording_wait_display.h"

#include "burstwise/bbgen_delays.h"
#include "burstwise/bands.h"
#include "platform/atomic_file.h"
#include "platform/program_end.h"
#include "platform/text_file.h"
#include "platform/text.h"
#include "sim/calibration_files.h"

#include "results/run_record.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

using namespace burstwise;
using testing_support::SequenceBench;

// The baseband delay tables start out different from the references, so the first run has
// something to write and store and shows the marker C:DD. On the plain bench the tables already
// match, nothing is written and the marker stays empty.
sim::T530Config quietTestSet()
{
    sim::T530Config config = testing_support::burstwiseTestSet();
    config.bbgenDelays = sim::BbgenDelayContents::OffReference;
    return config;
}

// Counts the commands that begin with the prefix. The end of the prefix matters: "PL13:CAL:DATA?"
// counts the table reads, and "PL13:CAL:DATA " with its space counts the writes.
std::size_t countOf(const std::vector<std::string>& writes, const std::string& prefix)
{
    return static_cast<std::size_t>(
        std::count_if(writes.begin(), writes.end(), [&prefix](const std::string& w) { return w.rfind(prefix, 0) == 0; }));
}

TEST(BurstwiseRun, DefaultRunOverFiveBandsPassesAndCalibratesOnce)
{
    SequenceBench s(quietTestSet());
    ASSERT_EQ(s.run(), RunOutcome::Finished);

    const std::vector<std::string> rows = s.gridRows();
    // Three rows come first: the heading, the information row and an empty one. Each band then
    // adds nine source 1 rows and five source 2 rows, so the grid has 3 + 5 x 14 = 73.
    ASSERT_EQ(rows.size(), 3u + 5u * 14u);
    EXPECT_EQ(rows[0], "Frequency|Source|Test|Value|Lo Lim|Hi Lim|Unit|Result");
    EXPECT_EQ(rows[1], "US44010123||2:05 PM Monday, December 14, 2026|C:DD|K3107|A.02.20||Pass");
    EXPECT_TRUE(s.sequence->grid().cell(1, 0).bold);
    EXPECT_TRUE(s.sequence->grid().cell(1, kVerdictColumn).bold);
    EXPECT_EQ(rows[2], "|||||||");
    // The bands run in table order, from 464 MHz to 1959 MHz. Only the beginning of a row is
    // compared, because the measured value comes after it.
    EXPECT_EQ(rows[3].rfind("464000000|1|GMSK Frequency Error|", 0), 0u) << rows[3];
    EXPECT_EQ(rows.back().rfind("1959000000|2|GMSK Power|", 0), 0u) << rows.back();
    EXPECT_TRUE(s.failingRows().empty()) << testing::PrintToString(s.failingRows());
    // Source 2 is judged against its own CW power, through its own loopback switch: its power error
    // is no more than the two readings' noise (against source 1's it would be off by the switch).
    const double switchDb = s.b.t.bench.signalModel().truth().source2LoopbackOffsetDb();
    // The bound of 0.1 below means something only if the switch offset is clearly larger. With an
    // offset near 0, judging source 2 against source 1's power would pass as well.
    ASSERT_GE(std::fabs(switchDb), 0.4);
    for (const std::string& row : rows) {
        if (row.find("|2|GMSK Power|") != std::string::npos) {
            // Field 3 is the value. A cell that is no number, such as the dashes for no reading,
            // becomes 99 and fails the bound instead of being passed over.
            EXPECT_LT(std::fabs(platform::parseDecimal(platform::split(row, '|')[3]).value_or(99)), 0.1) << row;
        }
    }
    EXPECT_EQ(s.window.verdict, "Pass");
    EXPECT_EQ(s.sequence->failCount(), 0);
    // The grid's heading and information rows are shown before the first band's results.
    const std::vector<int>& shown = s.window.shownGridRows;
    // The window notes how many rows the grid had each time it was shown. A count of 3 has to
    // stand before the first larger one, or the engineer would see the information row only
    // together with results.
    const auto withResults = std::find_if(shown.begin(), shown.end(), [](int count) { return count > 3; });
    EXPECT_NE(std::find(shown.begin(), withResults, 3), withResults) << testing::PrintToString(shown);
    // 23 steps in each of five bands. The delay calibration, which also ran here, is not part of
    // the 115.
    EXPECT_EQ(s.window.progressMaximum, 115);
    EXPECT_EQ(s.window.highestProgress, 115);
    EXPECT_EQ(s.window.progress, 115);  // full when the whole run is done
    EXPECT_TRUE(s.window.resultButtons);
    EXPECT_EQ(s.window.statuses.back(), "Test Complete");
    // A band's tests, as the window names them while they run.
    std::vector<std::string> band;
    // Each configuration runs its five source 1 tests before the next one is set up, and source 2
    // follows once after all four. These 4 x 5 + 3 = 23 texts have to come in this order without
    // another status text between them.
    for (int config = 0; config < 4; ++config)
        band.insert(band.end(), {"Running Source 1 GMSK Power", "Source 1 GMSK PFER", "Source 1 GMSK PVT",
                                 "Running Source 1 EPSK Power", "Source 1 EPSK Mod Acc"});
    band.insert(band.end(), {"Source 2 GMSK PFER", "Source 2 PVT", "Source 2 GMSK Power"});
    const auto first = std::find(s.window.statuses.begin(), s.window.statuses.end(), band.front());
    // Has to stop the test when it fails: the next line copies 23 entries from the first match,
    // which would run past the end of a shorter list.
    ASSERT_GE(std::distance(first, s.window.statuses.end()), static_cast<long>(band.size()));
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(band.size())), band);
    EXPECT_TRUE(s.b.t.prompter.shown().empty()) << s.b.t.prompter.lastText();
    // The run switches the test set's corrections off while it measures; "1" says they are on
    // again at its end.
    EXPECT_EQ(s.correctionState(), "1");
    // The marker only says that the calibration took place. This looks into the simulated test set
    // for the values themselves, against the delivered files.
    testing_support::ExpectReferenceTables(*s.b.testSet, ReadDelayReferences(testing_support::runtimeDataFolder()));
    const results::RunRecordHistory history = results::ReadRunRecords(s.data.path(), "US44010123");
    ASSERT_EQ(history.records.size(), 1u) << testing::PrintToString(history.errors);
    EXPECT_EQ(history.records[0].kind, results::RunKind::Burstwise);
    EXPECT_EQ(history.records[0].verdict, "PASS");
    // The test set as the bus check read it, not its test application's revision and model.
    const std::vector<std::string> identity = platform::split(s.b.testSet->identity(), ',');
    // The identity is four comma-separated fields, with the model at index 1 and the firmware at
    // index 3. A different count would make those two indexes wrong or out of range.
    ASSERT_EQ(identity.size(), 4u);
    EXPECT_EQ(history.records[0].instruments.testSetModel, platform::trim(identity[1]));
    EXPECT_EQ(history.records[0].instruments.testSetFirmware, platform::trim(identity[3]));
    EXPECT_NE(history.records[0].instruments.testSetFirmware, "A.02.20");
    EXPECT_EQ(history.records[0].instruments.testSetOptions, burstwiseTestSet().options);
    // One point for each result row, 5 x 14. The heading, information and empty rows are not
    // recorded.
    ASSERT_EQ(history.records[0].points.size(), 70u);
    EXPECT_EQ(history.records[0].points[0].group, "GSM450, source 1");
    EXPECT_EQ(history.records[0].points[0].frequencyMHz, 464.0);
    EXPECT_EQ(history.records[0].points[0].name, "GMSK Frequency Error");
    EXPECT_TRUE(s.b.t.rejected().empty()) << testing::PrintToString(s.b.t.rejected());

    // The tables are right now: a second run compares, writes nothing, stores nothing.
    s.b.t.bench.transcript().clear();
    // A new sequence on the same bench: the test set keeps the tables the first run wrote, while
    // the cleared transcript leaves only the second run's commands to count.
    s.newSequence();
    ASSERT_EQ(s.run(), RunOutcome::Finished);
    const std::vector<std::string> writes = s.b.t.writes(testing_support::kTestSetAddress);
    // Two sources with 25 delay settings and 5 data delays each give 2 x 30 = 60 reads. All of
    // them are made even when nothing differs, and the marker cell then stays empty.
    EXPECT_EQ(countOf(writes, "PL13:CAL:DATA?"), 60u);
    EXPECT_EQ(countOf(writes, "PL13:CAL:DATA "), 0u);
    EXPECT_EQ(countOf(writes, "PL13:CAL:STOR"), 0u);
    EXPECT_EQ(s.gridRows()[1], "US44010123||2:05 PM Monday, December 14, 2026||K3107|A.02.20||Pass");
    EXPECT_TRUE(s.b.t.rejected().empty());
}

TEST(BurstwiseRun, EveryResultIsWhatTheSourcesHiddenQualityMakesIt)
{
    SequenceBench s(quietTestSet());
    ASSERT_EQ(s.run(), RunOutcome::Finished);
    // The returned count has to be all 70 result rows, so a comparison that matched no row, or
    // skipped some, cannot pass unnoticed.
    EXPECT_EQ(testing_support::ExpectResultsFromTheTruth(s.gridRows(), *s.b.testSet), 5 * 14);
    EXPECT_TRUE(s.b.t.rejected().empty()) << testing::PrintToString(s.b.t.rejected());
}

// A source whose modulation is worse by a fault that leaves it just inside its limit, whatever
// the seed drew: the run passes, and the fault is in the values.
struct NearALimit {
    const char* name;
    std::function<void(sim::BurstQualityConfig&)> configure;
    // The grid's name of the test whose values the fault moves. The shift is handed to the
    // comparison together with this name.
    const char* test;
    double shift;
    // How many result rows carry that name over five bands: 10 where both sources are tested, as
    // for burst flatness, and 5 where only source 1 is.
    int rows;
};

class BurstwiseNearALimit : public testing::TestWithParam<NearALimit> {};

TEST_P(BurstwiseNearALimit, PassesWithTheFaultInItsValues)
{
    sim::T530Config config = quietTestSet();
    GetParam().configure(config.burstQuality);
    SequenceBench s(config);
    ASSERT_EQ(s.run(), RunOutcome::Finished);
    EXPECT_EQ(s.window.verdict, "Pass") << testing::PrintToString(s.failingRows());
    EXPECT_EQ(testing_support::ExpectResultsFromTheTruth(s.gridRows(), *s.b.testSet, GetParam().test, GetParam().shift),
              GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BurstwiseNearALimit,
    testing::Values(NearALimit{"Flatness", [](sim::BurstQualityConfig& q) { q.flatnessFaultDb = 0.7; }, "GMSK Burst Flatness",
                               0.7, 10},
                    NearALimit{"Evm", [](sim::BurstQualityConfig& q) { q.evmFaultPercent = 1.2; }, "EPSK RMS EVM", 1.2, 5},
                    NearALimit{"EpskPower", [](sim::BurstQualityConfig& q) { q.epskPowerFaultDb = 0.7; }, "EPSK Power",
                               0.7, 5}),
    testing_support::CaseName());

// The record files of the bench's data folder.
std::vector<std::filesystem::path> recordFiles(const std::filesystem::path& dataFolder)
{
    std::vector<std::filesystem::path> files;
    // The search goes into subfolders because the records lie in a folder of their own below the
    // data folder. Other files, such as saved results in .csv, are left out.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dataFolder))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            files.push_back(entry.path());
    return files;
}

TEST(BurstwiseRun, TheWindowSaysHowTheRunEndedWhereItsRecordWentAndWhetherItsResultsWereSaved)
{
    SequenceBench s(quietTestSet());
    ASSERT_EQ(s.run(), RunOutcome::Finished);
    const std::vector<std::filesystem::path> records = recordFiles(s.data.path());
    ASSERT_EQ(records.size(), 1u);
    const std::string record = " Record: " + records[0].string() + ".";
    const std::string run = "8PSK source verification of US44010123: PASS.";
    // Nothing while the run goes on, then its end.
    EXPECT_EQ(s.window.runEnds, (std::vector<std::string>{"", run + " The results have not been saved." + record}));

    // A save that failed leaves it as it was; one that did says where the results went.
    EXPECT_FALSE(s.sequence->saveResults(s.data.path() / "no such folder" / "US44010123.csv"));
    // The failed save must not send the window anything: there are still just the two texts of the
    // run.
    EXPECT_EQ(s.window.runEnds.size(), 2u);
    const std::filesystem::path saved = s.data.path() / "US44010123.csv";
    ASSERT_TRUE(s.sequence->saveResults(saved));
    EXPECT_EQ(s.window.runEnds.back(), run + " Report: " + saved.string() + "." + record);
    std::string text;
    ASSERT_TRUE(platform::ReadWholeFile(saved, &text));
    EXPECT_EQ(text, s.sequence->grid().savedText());
    ASSERT_TRUE(s.sequence->runEnd());
    EXPECT_EQ(s.sequence->runEnd()->report, saved);

    // Until the next run starts. Its record cannot be written (a file stands where its folder
    // would go): the engineer is told, and the window says no record was kept.
    std::filesystem::remove_all(s.data.path() / "Calibration records");
    // An ordinary file now has the name of the record folder, so the folder cannot be made and
    // writing the record has to fail.
    ASSERT_TRUE(platform::ReplaceFile(s.data.path() / "Calibration records", "not a folder"));
    s.window.runEnds.clear();
    // Nor can the last run's results be saved while this one goes on.
    bool savableMidRun = false;
    // The window's list of bands goes on growing from the first run's five, so more than five
    // means that the second run is among its own bands. The flag keeps a true value from any pump,
    // since looking only after the run would find the buttons rightly on again.
    s.b.t.clock.onPump([&] { savableMidRun = savableMidRun || (s.window.resultButtons && s.window.bands.size() > 5); });
    ASSERT_EQ(s.run(), RunOutcome::Finished);
    EXPECT_FALSE(savableMidRun);
    // The verdict is still PASS: a record that could not be written changes only what the window
    // says about the record, and brings the one prompt checked below.
    EXPECT_EQ(s.window.runEnds, (std::vector<std::string>{"", run + " The results have not been saved. No record was kept."}));
    ASSERT_EQ(s.b.t.prompter.shown().size(), 1u);
    EXPECT_NE(s.b.t.prompter.lastText().find("could not be saved"), std::string::npos) << s.b.t.prompter.lastText();
}

TEST(BurstwiseRun, SavedTextIsTheGrid)
{
    SequenceBench s;
    s.run();
    const std::string saved = s.sequence->grid().savedText();
    std::vector<std::string> lines = platform::splitCrLf(saved);
    // Every line ends with a line break, the last one too, so splitting leaves an empty piece at
    // the end. It is taken off before the lines are counted against the grid's rows.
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

namespace {

// One way to spoil the bench and what the default run has to make of it. The configuration changes
// the test set before the bench is built, the fault is set on the finished bench, and either may
// be left out.
struct BenchFault {
    const char* name;
    std::function<void(sim::T530Config&)> configure;
    std::optional<sim::Fault> fault;
    std::vector<std::string> failingRows;  // in grid order
    // Whether the last prompt is the sequence's general error message. A measurement that merely
    // fails its limits shows none.
    bool errorMessage;
    // The result rows without the three at the top of the grid. It falls below 70 when a band was
    // left before it could add its 14 rows.
    int resultRows;
    std::string marker;
    // False only where the test set is gone by the end of the run and can no longer be told to
    // switch its corrections back on.
    bool correctionRestored = true;
};

// A fault that lasts the whole run fails the same rows in each band, so the expected list is one
// band's rows written once for each band.
std::vector<std::string> repeated(const std::vector<std::string>& rows, int times)
{
    std::vector<std::string> all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), rows.begin(), rows.end());
    return all;
}

// The nine source 1 rows of one band in grid order, each as source, test and result. With no
// reading there is no integrity number either, so each says plain Fail.
const std::vector<std::string> kSource1RowsUnmeasured{
    "1 GMSK Frequency Error Fail", "1 GMSK RMS Phase Error Fail", "1 GMSK Peak Phase Error Fail",
    "1 GMSK Burst Flatness Fail",  "1 GMSK Power Fail",           "1 EPSK Power Fail",
    "1 EPSK Frequency Error Fail", "1 EPSK RMS EVM Fail",         "1 EPSK Origin Offset Fail"};

class BurstwiseFault : public testing::TestWithParam<BenchFault> {};

TEST_P(BurstwiseFault, GivesItsVerdictAndRowsAndRestoresTheCorrections)
{
    const BenchFault& f = GetParam();
    sim::T530Config config = testing_support::burstwiseTestSet();
    // An empty function tests as false, so the cases that give nullptr here run on the unchanged
    // test set.
    if (f.configure)
        f.configure(config);
    SequenceBench s(config);
    if (f.fault)
        s.b.t.bench.setFault(testing_support::kTestSetAddress, *f.fault);
    // Time on the bench's own clock, which the bound of 30 minutes below is measured on.
    const std::int64_t start = s.b.t.clock.nowMs();
    ASSERT_EQ(s.run(), RunOutcome::Finished);

    EXPECT_EQ(s.failingRows(), f.failingRows);
    EXPECT_EQ(s.sequence->failCount(), static_cast<int>(f.failingRows.size()));
    EXPECT_EQ(static_cast<int>(s.gridRows().size()) - 3, f.resultRows);
    EXPECT_EQ(s.window.verdict, "Fail");
    EXPECT_EQ(s.sequence->grid().cell(kInformationRow, kVerdictColumn).text, "Fail");
    EXPECT_EQ(s.sequence->grid().cell(kInformationRow, kMarkerColumn).text, f.marker);
    // The list of prompts is checked for being empty first, so that a run which told nothing is
    // not asked for its last text.
    const bool told = !s.b.t.prompter.shown().empty() && s.b.t.prompter.lastText() == TestSequence::kErrorMessage;
    EXPECT_EQ(told, f.errorMessage) << s.b.t.prompter.lastText();
    if (f.correctionRestored) {
        EXPECT_EQ(s.correctionState(), "1");
    }
    // A test set that stops answering costs its time-outs, not a hang.
    EXPECT_LT(s.b.t.clock.nowMs() - start, 30 * 60 * 1000);
    // The run's record: every result row, and a run that met an error is incomplete.
    const results::RunRecordHistory history = results::ReadRunRecords(s.data.path(), "US44010123");
    ASSERT_EQ(history.records.size(), 1u) << testing::PrintToString(history.errors);
    const results::RunRecord& record = history.records[0];
    // An error message with an empty marker makes the record INCOMPLETE. StoreNeverCompletes also
    // shows the message, but its marker says that the calibration failed and all 70 rows were
    // measured, so its record says FAIL.
    EXPECT_EQ(record.verdict, f.errorMessage && f.marker.empty() ? "INCOMPLETE" : "FAIL");
    // The window says so in words, never as a pass.
    ASSERT_FALSE(s.window.runEnds.empty());
    EXPECT_EQ(s.window.runEnds.back().rfind("8PSK source verification of US44010123: " + record.verdict + ". ", 0), 0u)
        << s.window.runEnds.back();
    EXPECT_EQ(static_cast<int>(record.points.size()), f.resultRows);
    // The record has to agree with the grid: as many points marked FAIL as there are failing rows.
    // TestSetVanishes has none and its run still fails, so the verdict cannot be worked out from
    // the points alone.
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(record.points.begin(), record.points.end(),
                                                     [](const results::RunPoint& p) { return p.verdict == "FAIL"; })),
              f.failingRows.size());
    EXPECT_TRUE(s.b.t.rejected().empty()) << testing::PrintToString(s.b.t.rejected());
}

// Takes the rows by value and returns the longer copy, so the shared source 1 list stays as it is.
// The four rows from burst measurements carry the integrity number 1, while the power row shows a
// plain Fail. With nine source 1 rows this makes all 14 rows of a band.
std::vector<std::string> withSource2Untuned(std::vector<std::string> rows)
{
    for (const char* row : {"2 GMSK Frequency Error Fail (1)", "2 GMSK RMS Phase Error Fail (1)",
                            "2 GMSK Peak Phase Error Fail (1)", "2 GMSK Burst Flatness Fail (1)", "2 GMSK Power Fail"})
        rows.push_back(row);
    return rows;
}

// Built from the list above when the program starts. Objects of one source file are initialised in
// the order they are written, so this has to stay below kSource1RowsUnmeasured.
const std::vector<std::string> kSource2Untuned = withSource2Untuned(kSource1RowsUnmeasured);

std::vector<std::string> withSource2PowerFailing(std::vector<std::string> rows)
{
    rows.push_back("2 GMSK Power Fail");
    return rows;
}

// A fault's nth picks the occurrence it strikes, so these cases depend on how many such commands a
// run sends. Source 2 repeats a lost sync, and each repeat would ask for the integrity once more
// and move the sixth answer, which is why the first case switches sync losses off. The row counts
// follow from 14 rows a band: 56 is four bands, 14 is the one band finished before the test set
// vanished.
INSTANTIATE_TEST_SUITE_P(
    Faults, BurstwiseFault,
    testing::Values(
        // The sixth PFER of the run is the second band's first (the first band has four of source
        // 1 and one of source 2, whose bursts are always found here).
        BenchFault{"IntegrityInOneBand",
                   [](sim::T530Config& c) { c.burstQuality.source2SyncLosses = false; },
                   sim::Fault{.kind = sim::FaultKind::GivenReply, .header = "FETCh:PFERror:INTegrity?", .nth = 6,
                              .times = 1, .text = "5"},
                   {"1 GMSK Frequency Error Fail (5)", "1 GMSK RMS Phase Error Fail (5)", "1 GMSK Peak Phase Error Fail (5)"},
                   false,
                   70,
                   ""},
        // The first band gets no rows; the second, whose run starts with the error, skips source 1:
        // its source 1 and power rows show nothing measured, and source 2, never tuned to it,
        // is not found. The later bands pass, yet the run does not.
        BenchFault{"Source2SetUp",
                   nullptr,
                   sim::Fault{.kind = sim::FaultKind::ErrorQueue, .header = "CALL:CELL:BCH:ARFCn", .nth = 1, .times = 1},
                   kSource2Untuned,
                   true,
                   56,
                   ""},
        // The fourth CW power of the run is source 2's of the first band: that band's source 1
        // tests do not run, its source 2 set-up still does, and the run says it met an error.
        BenchFault{"Source2CwPowerNoReading",
                   nullptr,
                   sim::Fault{.kind = sim::FaultKind::GivenReply, .header = "FETCh:TXPower:POWer?", .nth = 4, .times = 1,
                              .text = "9.91E+37"},
                   withSource2PowerFailing(kSource1RowsUnmeasured),
                   true,
                   70,
                   ""},
        BenchFault{"Evm", [](sim::T530Config& c) { c.burstQuality.evmFaultPercent = 3; }, std::nullopt,
                   repeated({"1 EPSK RMS EVM Fail"}, 5), false, 70, ""},
        BenchFault{"Flatness", [](sim::T530Config& c) { c.burstQuality.flatnessFaultDb = 1.5; }, std::nullopt,
                   repeated({"1 GMSK Burst Flatness Fail", "2 GMSK Burst Flatness Fail"}, 5), false, 70, ""},
        BenchFault{"OriginOffset", [](sim::T530Config& c) { c.burstQuality.originOffsetFaultDb = 15; }, std::nullopt,
                   repeated({"1 EPSK Origin Offset Fail"}, 5), false, 70, ""},
        BenchFault{"EpskPower", [](sim::T530Config& c) { c.burstQuality.epskPowerFaultDb = 2; }, std::nullopt,
                   repeated({"1 EPSK Power Fail"}, 5), false, 70, ""},
        BenchFault{"StoreNeverCompletes",
                   [](sim::T530Config& c) { c.bbgenDelays = sim::BbgenDelayContents::OffReference; },
                   sim::Fault{.kind = sim::FaultKind::NeverCompletes, .header = "PL13:CAL:STOR"},
                   {},
                   true,
                   70,
                   kCalibrationFailedMarker},
        // Gone for good as the second band begins (each band names its band for both sources).
        BenchFault{"TestSetVanishes",
                   nullptr,
                   sim::Fault{.kind = sim::FaultKind::Gone, .header = "CALL:CELL:BAND", .nth = 3},
                   {},
                   true,
                   14,
                   "",
                   false}),
    testing_support::CaseName());

TEST(BurstwiseRun, DelayTablesOffReferenceAreWrittenAndStoredOnce)
{
    SequenceBench s(quietTestSet());
    s.run();
    const std::vector<std::string> writes = s.b.t.writes(testing_support::kTestSetAddress);
    // Both tables differ somewhere, so both sources' tables are written whole, in the write dialogue.
    EXPECT_EQ(countOf(writes, "PL13:CAL:DATA 'tdma_bbgen_delay_setting"), 50u);
    // Five data delays for each of two sources, beside the 2 x 25 = 50 delay settings counted
    // above.
    EXPECT_EQ(countOf(writes, "PL13:CAL:DATA 'tdma_bbgen_data_delay"), 10u);
    EXPECT_EQ(countOf(writes, "PL13:CAL:BEG"), 2u);
    EXPECT_EQ(countOf(writes, "PL13:CAL:END"), 2u);
    // One store covers both tables of both sources, and it is sent only when something was
    // written.
    EXPECT_EQ(countOf(writes, "PL13:CAL:STOR"), 1u);
    // Two exact commands, one from each kind of table and one for each source, show the order of
    // the arguments: table name with the source number, row, column, value.
    EXPECT_NE(std::find(writes.begin(), writes.end(), "PL13:CAL:DATA 'tdma_bbgen_data_delay1',0,0,0.000646098"), writes.end());
    EXPECT_NE(std::find(writes.begin(), writes.end(), "PL13:CAL:DATA 'tdma_bbgen_delay_setting2',1,2,87"), writes.end());
}

// What the calibration could not do as it must: it says so, the run fails with "C:Error", nothing
// wrong is stored, and the test set's working tables hold either the references or what they held.
struct DelayCalibrationFault {
    const char* name;
    // Runs before the tables are noted and the sequence starts. It either sets faults on the bench
    // or replaces the references with ones read from the temporary folder.
    std::function<void(SequenceBench&, testing_support::TempFolder&)> arrange;
    std::string message;  // what the engineer is told, in part
    bool wrote;           // reference values were sent
    bool tablesAsBefore;  // the working tables hold what they held before the run
};

class BurstwiseDelayCalibrationFault : public testing::TestWithParam<DelayCalibrationFault> {};

// The references read from a program folder holding the delivered delay setting file and this data
// delay file.
std::function<void(SequenceBench&, testing_support::TempFolder&)> dataDelayFile(std::string contents)
{
    // The contents are captured by value because the returned function is called long after this
    // one has ended.
    return [contents](SequenceBench& s, testing_support::TempFolder& folder) {
        // The setting file is a good one, so the problem found can only come from the data delay
        // file.
        std::filesystem::copy_file(testing_support::runtimeDataFolder() / kDelaySettingFile, folder.path() / kDelaySettingFile);
        folder.write(kDataDelayFile, contents);
        // The references are replaced first and the sequence made anew afterwards, so that the run
        // works with what was read here.
        s.references = ReadDelayReferences(folder.path());
        s.newSequence();
    };
}

TEST_P(BurstwiseDelayCalibrationFault, FailsTheRunAndLeavesNothingWrongInTheTestSet)
{
    const DelayCalibrationFault& f = GetParam();
    SequenceBench s(quietTestSet());
    testing_support::TempFolder folder;
    f.arrange(s, folder);
    // Noted after the arrangement and before the run. These are the working tables; the stored
    // rows are taken separately below, because a run may change the first and still has to leave
    // the second alone.
    const std::vector<std::vector<double>> before = testing_support::ActiveDelayTables(*s.b.testSet);
    const auto storedBefore = s.b.testSet->calibrationFiles().stored(sim::CalibrationFiles::BbgenDataDelayFile(1)).rows;
    s.run();

    EXPECT_EQ(s.sequence->grid().cell(kInformationRow, kMarkerColumn).text, kCalibrationFailedMarker);
    EXPECT_EQ(s.window.verdict, "Fail");
    ASSERT_FALSE(s.b.t.prompter.shown().empty());
    // The first prompt is the calibration's own message; others may follow it before the run ends.
    EXPECT_NE(s.b.t.prompter.shown().front().prompt.text.find(f.message), std::string::npos)
        << s.b.t.prompter.shown().front().prompt.text;
    const std::vector<std::string> writes = s.b.t.writes(testing_support::kTestSetAddress);
    // The first reference value of source 1's data delays serves as the sign that writing had
    // begun. The cases that end while reading or comparing must not have sent it.
    EXPECT_EQ(countOf(writes, "PL13:CAL:DATA 'tdma_bbgen_data_delay1',0,0,0.000646098") > 0, f.wrote);
    if (f.tablesAsBefore) {
        EXPECT_EQ(testing_support::ActiveDelayTables(*s.b.testSet), before);
    }
    // Holds for every case, also where the working tables were left changed: only a completed
    // store may alter what the test set keeps.
    EXPECT_EQ(s.b.testSet->calibrationFiles().stored(sim::CalibrationFiles::BbgenDataDelayFile(1)).rows, storedBefore);
    EXPECT_EQ(s.correctionState(), "1");
}

// The cases follow the calibration's order: bad references, comparing, writing, writing back,
// storing. Working tables stay as before when nothing was written or when the old values could be
// written back. They do not when the write-back failed, nor when the store failed, since the
// references were already in them by then.
INSTANTIATE_TEST_SUITE_P(
    Faults, BurstwiseDelayCalibrationFault,
    testing::Values(
        DelayCalibrationFault{"DecimalCommaInAReference",
                              dataDelayFile("6,46098E-04\r\n0\r\n3,367E-05\r\n3,367E-05\r\n0\r\n"),
                              "T530_bbgen_data_delay_cal_data.txt, line 1: \"6,46098E-04\" is not a number", false, true},
        DelayCalibrationFault{"EmptyLineInAReference",
                              dataDelayFile("6.46098E-04\r\n\r\n0\r\n3.367E-05\r\n3.367E-05\r\n0\r\n"),
                              "T530_bbgen_data_delay_cal_data.txt, line 2: an empty line is not a number", false, true},
        DelayCalibrationFault{"NoAnswerWhileComparing",
                              [](SequenceBench& s, testing_support::TempFolder&) {
                                  // Strikes the 30th of the 60 reads, so the comparison is under
                                  // way but incomplete. A partly read table is no ground for
                                  // writing.
                                  s.b.t.bench.setFault(testing_support::kTestSetAddress,
                                                       {.kind = sim::FaultKind::NoReply, .header = "PL13:CAL:DATA?", .nth = 30});
                              },
                              "did not answer while its baseband generator delay tables were compared; nothing was written",
                              false, true},
        DelayCalibrationFault{"AWriteRefused",
                              [](SequenceBench& s, testing_support::TempFolder&) {
                                  // Three writes are taken and the fourth is refused, once only,
                                  // so the write-back that follows gets through and the working
                                  // tables can be compared with those noted before.
                                  s.b.t.bench.setFault(testing_support::kTestSetAddress,
                                                       {.kind = sim::FaultKind::Refused,
                                                        .header = "PL13:CAL:DATA",
                                                        .nth = 4,
                                                        .times = 1});
                              },
                              "nothing was stored. Its delay tables were written back as they were.", true, true},
        DelayCalibrationFault{"AWriteBackRefusedToo",
                              [](SequenceBench& s, testing_support::TempFolder&) {
                                  // The same refusal without a limit on its number: it goes on
                                  // from the fourth write, so the old values are refused as well
                                  // and the engineer has to switch the test set off and on.
                                  s.b.t.bench.setFault(testing_support::kTestSetAddress,
                                                       {.kind = sim::FaultKind::Refused, .header = "PL13:CAL:DATA", .nth = 4});
                              },
                              "could not be written back as they were: switch the test set off and on", true, false},
        // What a table held cannot be written back when the test set could not say it.
        DelayCalibrationFault{"AWriteRefusedAfterAnUnsayableValue",
                              [](SequenceBench& s, testing_support::TempFolder&) {
                                  // Two faults work together here. The third read answers "nan",
                                  // so one old value is unknown; the refused write below then
                                  // calls for a write-back that cannot be complete.
                                  s.b.t.bench.setFault(testing_support::kTestSetAddress,
                                                       {.kind = sim::FaultKind::GivenReply,
                                                        .header = "PL13:CAL:DATA?",
                                                        .nth = 3,
                                                        .times = 1,
                                                        .text = "nan"});
                                  s.b.t.bench.setFault(testing_support::kTestSetAddress,
                                                       {.kind = sim::FaultKind::Refused,
                                                        .header = "PL13:CAL:DATA",
                                                        .nth = 4,
                                                        .times = 1});
                              },
                              "could not be written back as they were: switch the test set off and on", true, false},
        DelayCalibrationFault{"StoreNotTaken",
                              [](SequenceBench& s, testing_support::TempFolder&) {
                                  // The store command itself cannot be sent, while in the next
                                  // case it is sent and refused. Both end with the same message,
                                  // because in neither did the test set confirm the store.
                                  s.b.t.bench.setFault(testing_support::kTestSetAddress,
                                                       {.kind = sim::FaultKind::WriteTimeout, .header = "PL13:CAL:STOR"});
                              },
                              "did not confirm that it stored the baseband generator delay values", true, false},
        DelayCalibrationFault{"StoreRefused",
                              [](SequenceBench& s, testing_support::TempFolder&) {
                                  s.b.t.bench.setFault(testing_support::kTestSetAddress,
                                                       {.kind = sim::FaultKind::Refused, .header = "PL13:CAL:STOR"});
                              },
                              "did not confirm that it stored the baseband generator delay values", true, false}),
    testing_support::CaseName());

TEST(BurstwiseRun, TheStoreWaitShowsItsPurposeAndQuitEndsItWithTheCorrectionsBack)
{
    // The same run twice, once left alone and once with the program's end requested as soon as the
    // store wait opens. Both have to show the same single wait and leave the corrections on.
    for (bool quit : {false, true}) {
        SequenceBench s(quietTestSet());
        testing_support::RecordingWaitDisplay display;
        s.b.t.clock.showWaitsOn(&display);
        if (quit)
            display.onStart = [&] { s.b.t.clock.requestEnd(0); };
        // The stages are called one by one instead of through run(), so that the exception can be
        // caught between them and tidyUp still follows it.
        s.sequence->prepareForTest(0);
        EXPECT_EQ(s.window.progress, 0);  // the bar starts empty
        if (quit) {
            EXPECT_THROW(s.sequence->runTest(), platform::ProgramEnd);
        } else {
            s.sequence->runTest();
        }
        // After a quit this call is what brings the corrections back, as the exception has left
        // runTest early.
        s.sequence->tidyUp();
        ASSERT_EQ(display.shown.size(), 1u);
        EXPECT_EQ(display.shown[0], (testing_support::RecordingWaitDisplay::Wait{
                                        "The test set is storing the baseband generator delays", 3000}));
        // The count of open waits is back at 0 in both cases, so the exception also closed the
        // display on its way out.
        EXPECT_EQ(display.open, 0);
        EXPECT_EQ(s.correctionState(), "1");
    }
}

TEST(BurstwiseRun, OneDataDelayOffWritesOnlyTheDataDelays)
{
    SequenceBench s;
    // Values are written between BEG and END, as the calibration does it. One data delay of source
    // 2 is put off; the rest of the tables stay at the references.
    s.b.t.send(testing_support::kTestSetAddress, "PL13:CAL:BEG");
    s.b.t.send(testing_support::kTestSetAddress, "PL13:CAL:DATA 'tdma_bbgen_data_delay2',3,0,0.00004");
    s.b.t.send(testing_support::kTestSetAddress, "PL13:CAL:END");
    // Without this the set-up's own write would be counted with the run's and make eleven instead
    // of ten.
    s.b.t.bench.transcript().clear();
    s.run();
    const std::vector<std::string> writes = s.b.t.writes(testing_support::kTestSetAddress);
    EXPECT_EQ(countOf(writes, "PL13:CAL:DATA 'tdma_bbgen_delay_setting"), 0u);
    // One wrong value has the whole kind of table written for both sources, 2 x 5 commands, while
    // the delay settings, which all match, get none.
    EXPECT_EQ(countOf(writes, "PL13:CAL:DATA 'tdma_bbgen_data_delay"), 10u);
    EXPECT_EQ(countOf(writes, "PL13:CAL:STOR"), 1u);
    EXPECT_EQ(s.sequence->grid().cell(kInformationRow, kMarkerColumn).text, "C:DD");
    testing_support::ExpectReferenceTables(*s.b.testSet, ReadDelayReferences(testing_support::runtimeDataFolder()));
}

TEST(BurstwiseRun, AValueTheTestSetCannotSayCountsAsDifferent)
{
    SequenceBench s;
    // Only the third answer is "nan", and it falls among the delay settings, so those are written
    // whole. A value that cannot be read is replaced, and the run can still pass.
    s.b.t.bench.setFault(testing_support::kTestSetAddress,
                         {.kind = sim::FaultKind::GivenReply, .header = "PL13:CAL:DATA?", .nth = 3, .times = 1, .text = "nan"});
    s.run();
    EXPECT_EQ(countOf(s.b.t.writes(testing_support::kTestSetAddress), "PL13:CAL:DATA 'tdma_bbgen_delay_setting"), 50u);
    EXPECT_EQ(s.sequence->grid().cell(kInformationRow, kMarkerColumn).text, "C:DD");
    EXPECT_EQ(s.window.verdict, "Pass");
}

// Bands and tests are given as indexes. Tests 0 to 4 belong to source 1 and take a step in each of
// four configurations; 5 to 7 belong to source 2 and take one step in each band.
struct ReducedSelection {
    const char* name;
    std::vector<int> bands;
    std::vector<int> tests;
    int steps;
    std::vector<std::string> rows;  // source and test of each result row
};

class BurstwiseSelection : public testing::TestWithParam<ReducedSelection> {};

TEST_P(BurstwiseSelection, CountsItsStepsAndMeasuresOnlyWhatIsSelected)
{
    const ReducedSelection& r = GetParam();
    SequenceBench s;
    TestSelection selection;
    for (int band : r.bands)
        selection.bands.at(static_cast<std::size_t>(band)) = true;
    for (int test : r.tests)
        selection.tests.at(static_cast<std::size_t>(test)) = true;
    EXPECT_EQ(StepCount(selection), r.steps);
    // Shift held at the end of the wizard is what brings up the options dialog; without it the
    // selection and iterations set below would not be asked for.
    s.window.wizard = {true, true};
    s.window.options = selection;
    s.window.iterations = 1;
    ASSERT_EQ(s.run(), RunOutcome::Finished);

    EXPECT_EQ(s.window.progressMaximum, r.steps);
    EXPECT_EQ(s.window.highestProgress, r.steps);
    std::vector<std::string> rows;
    // Begins below the heading, information and empty rows. Only source and test are compared,
    // since the values do not depend on the selection.
    for (int row = 3; row < s.sequence->grid().rows(); ++row)
        rows.push_back(s.sequence->grid().cell(row, 1).text + " " + s.sequence->grid().cell(row, 2).text);
    EXPECT_EQ(rows, r.rows);
    EXPECT_EQ(s.window.verdict, "Pass");
    const std::vector<std::string> writes = s.b.t.writes(testing_support::kTestSetAddress);
    for (int band = 0; band < kNumBands; ++band) {
        const bool selected = std::find(r.bands.begin(), r.bands.end(), band) != r.bands.end();
        // Goes through all bands, so a band that was not selected but still set up fails here just
        // as a selected one that was left out.
        EXPECT_EQ(countOf(writes, std::string("CALL:CELL:BAND ") + kBands.at(static_cast<std::size_t>(band)).name) != 0,
                  selected);
    }
    // The options dialog's iterations are what every burst measurement counts (the CW power
    // through the loopback keeps its own count).
    for (const std::string& w : writes) {
        if (w.find(":COUNt:NUMBer ") != std::string::npos && w.rfind("SETup:TXPower", 0) != 0) {
            // The space in front of the 1 is part of the comparison: a count of 11 or 21 also ends
            // in 1 but would not match.
            EXPECT_EQ(w.substr(w.size() - 2), " 1") << w;
        }
    }
    EXPECT_TRUE(s.b.t.rejected().empty()) << testing::PrintToString(s.b.t.rejected());
}

// GMSK power on two bands takes 2 x 4 = 8 steps but gives one row a band, the worst of the four
// configurations. PFER of both sources takes 2 x (4 + 1) = 10 steps and gives three rows for each
// source. With no band there are no steps and no rows, and the verdict is Pass because nothing
// failed.
INSTANTIATE_TEST_SUITE_P(
    Selections, BurstwiseSelection,
    testing::Values(ReducedSelection{"GmskPowerOnTwoBands", {0, 1}, {2}, 8, {"1 GMSK Power", "1 GMSK Power"}},
                    ReducedSelection{"Source2PowerOnOneBand", {3}, {7}, 1, {"2 GMSK Power"}},
                    ReducedSelection{"NoBand", {}, {0, 1, 2, 3, 4, 5, 6, 7}, 0, {}},
                    ReducedSelection{"PferOfBothSources",
                                     {2, 4},
                                     {0, 5},
                                     10,
                                     {"1 GMSK Frequency Error", "1 GMSK RMS Phase Error", "1 GMSK Peak Phase Error",
                                      "2 GMSK Frequency Error", "2 GMSK RMS Phase Error", "2 GMSK Peak Phase Error",
                                      "1 GMSK Frequency Error", "1 GMSK RMS Phase Error", "1 GMSK Peak Phase Error",
                                      "2 GMSK Frequency Error", "2 GMSK RMS Phase Error", "2 GMSK Peak Phase Error"}}),
    testing_support::CaseName());

TEST(BurstwiseRun, ClosingTheWizardOrTheOptionsMeasuresNothingAndRestoresTheCorrections)
{
    // The first outcome is a wizard that was closed. The second goes through with Shift held, and
    // the empty options below then stand for a closed options dialog.
    for (const WizardOutcome wizard : {WizardOutcome{false, false}, WizardOutcome{true, true}}) {
        SequenceBench s;
        s.window.wizard = wizard;
        s.window.options.reset();
        s.b.t.bench.transcript().clear();
        EXPECT_EQ(s.run(), RunOutcome::Cancelled);
        EXPECT_EQ(s.window.optionsShown, wizard.shiftHeld);
        const std::vector<std::string> writes = s.b.t.writes(testing_support::kTestSetAddress);
        EXPECT_EQ(countOf(writes, "CALL:"), 0u);
        // The tables are not even read: the delay calibration starts only after both dialogs have
        // been accepted.
        EXPECT_EQ(countOf(writes, "PL13:CAL:DATA?"), 0u);
        EXPECT_EQ(s.correctionState(), "1");
    }
}

TEST(BurstwiseRun, WrongApplicationIsShownAndEndsBeforeAnythingChanges)
{
    sim::T530Config config = testing_support::burstwiseTestSet();
    config.activeTestApplication = "K3101A";
    SequenceBench s(config);
    s.b.t.bench.transcript().clear();
    EXPECT_THROW(s.sequence->prepareForTest(0), platform::ProgramEnd);
    ASSERT_EQ(s.b.t.prompter.shown().size(), 1u);
    EXPECT_EQ(s.b.t.prompter.shown()[0].prompt.title, "Wrong TA/LA revision");
    EXPECT_EQ(s.b.t.prompter.lastText(), "This test can only be run on an instrument running \r\nthe K3107 TA,K3110 TA, or "
                                          "K3111 LA\r\n\r\nPlease switch to one of these applications and run this test again");
    // Empty means that not even a query was sent: the application is judged before the corrections
    // are touched.
    EXPECT_TRUE(s.b.t.writes(testing_support::kTestSetAddress).empty());
    // tidyUp may be called after a refused start and then has nothing to put back. Switching the
    // corrections on here would change a test set that the run never altered.
    s.sequence->tidyUp();
    EXPECT_TRUE(s.b.t.writes(testing_support::kTestSetAddress).empty());
}

}  // namespace

namespace {

// Corrections that cannot be read, or that the test set refuses to switch off, would be in every
// power the run judges: the engineer is told, nothing is measured, and what was changed is put back.
TEST(BurstwiseRun, CorrectionsThatCannotBeSwitchedOffEndTheProgramBeforeAnyMeasurement)
{
    // The three ways to end up without certainty: no answer to the query, an answer that is no
    // number, and a refused command to switch off. The refusal happens once only, so the command
    // that puts the state back can get through.
    for (const sim::Fault& fault :
         {sim::Fault{.kind = sim::FaultKind::NoReply, .header = "SYSTem:CORRection:STATe?"},
          sim::Fault{.kind = sim::FaultKind::GivenReply, .header = "SYSTem:CORRection:STATe?", .text = "on"},
          sim::Fault{.kind = sim::FaultKind::Refused, .header = "SYSTem:CORRection:STATe", .times = 1}}) {
        SCOPED_TRACE(fault.header + " " + fault.text);
        SequenceBench s;
        s.b.t.bench.setFault(testing_support::kTestSetAddress, fault);
        s.b.t.bench.transcript().clear();
        EXPECT_THROW(s.sequence->prepareForTest(0), platform::ProgramEnd);
        EXPECT_EQ(s.b.t.prompter.lastText(), TestSequence::kCorrectionsNotOff);
        EXPECT_EQ(countOf(s.b.t.writes(testing_support::kTestSetAddress), "INIT"), 0u);
        // The faults are removed before the state is read, because two of them would spoil that
        // very query. tidyUp is not called, so the "1" has to come from prepareForTest itself.
        s.b.t.bench.clearFaults(testing_support::kTestSetAddress);
        EXPECT_EQ(s.correctionState(), "1");
    }
}

}  // namespace

namespace {

class BurstwiseGolden : public testing::TestWithParam<testing_support::GoldenLocale> {};

// The saved results of a run on a fixed bench, whole: a name, unit, number of decimals, separator
// or column that changes shows.
TEST_P(BurstwiseGolden, SavedResultsOfARunAreAsBefore)
{
    // The fixed seed gives the same hidden quality and noise each time, which makes a comparison
    // of the whole text possible. The locale is the only thing that differs between the cases.
    SequenceBench s(testing_support::burstwiseTestSet(), 1.0, testing_support::kGoldenSeed, GetParam().locale);
    ASSERT_EQ(s.run(), RunOutcome::Finished);
    testing_support::ExpectGolden("burstwise", GetParam(), s.sequence->grid().savedText());
    EXPECT_TRUE(s.b.t.rejected().empty()) << testing::PrintToString(s.b.t.rejected());
}

// Runs once for each golden locale, because the decimal separator on the screen changes with it
// while the saved numbers keep their point.
INSTANTIATE_TEST_SUITE_P(Locales, BurstwiseGolden, testing::ValuesIn(testing_support::kGoldenLocales),
                         testing_support::CaseName());

}  // namespace
