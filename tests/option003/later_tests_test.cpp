// The demodulation, loopback level accuracy and waveform quality tests end to end on the
// simulated bench: a healthy test set passes them, each spoilt quantity fails at its own test and
// nowhere else, and the loopback level they set from the path-loss factors matters.
#include "case_name.h"
#include "csv_reader.h"
#include "golden_file.h"
#include "opt003_bench.h"
#include "platform/text.h"
#include "results/csv_conversion.h"
#include "results/run_record.h"
#include "results/report_columns.h"
#include "shell/status_states.h"
#include "shell/ta_switch.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testing_support::Opt003Bench;

const std::initializer_list<std::size_t> kAllTests = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr int kMeasurementsPerPass = 149;

// Switches the loop off once its second pass has begun, as the user would.
void loopTwice(Opt003Bench& b)
{
    b.controls.loop = true;
    b.bench.clock.onPump([&b] {
        if (b.view.loopPasses.size() == 2 && b.controls.loop) {
            b.controls.loop = false;
            b.runner.LoopSwitchedOff();
        }
    });
}

std::string summary(int measurements, int failures)
{
    return "Summary: " + std::to_string(measurements) + " measurements made, " + std::to_string(failures) + " failures.";
}

std::size_t count(const std::vector<std::string>& writes, const std::string& command)
{
    return static_cast<std::size_t>(std::count(writes.begin(), writes.end(), command));
}

// Every measurement line of a report comes back from its CSV as its six columns, in order.
void expectCsvRoundTrip(const std::string& report)
{
    const results::CsvConversion conversion = results::ConvertReportToCsv(report);
    ASSERT_TRUE(conversion.ok) << conversion.error;
    const std::vector<std::vector<std::string>> rows = testing_support::ParseCsv(conversion.csv);
    std::size_t at = 0;
    std::size_t lines = 0;
    for (const std::string& line : platform::splitCrLf(report)) {
        if (!testing_support::IsMeasurementLine(line))
            continue;
        const results::ReportLineFields f = results::SplitReportLine(line);
        const std::vector<std::string> expected{f.name, f.lower, f.actual, f.upper, f.unit, f.failMark};
        while (at < rows.size() && rows[at] != expected)
            ++at;
        ASSERT_LT(at, rows.size()) << "not in the CSV, or out of order: " << line;
        ++lines;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(kMeasurementsPerPass));
}

TEST(Opt003FullPass, AllTenTestsLoopedTwicePassAndTheirReportsConvertToCsv)
{
    Opt003Bench b;
    b.controls.saveAll = true;
    loopTwice(b);
    b.run(kAllTests);
    ASSERT_EQ(b.view.saved.size(), 2u);
    for (const std::string& report : b.view.saved) {
        EXPECT_NE(report.find(summary(kMeasurementsPerPass, 0)), std::string::npos) << report;
        EXPECT_EQ(report.find("Not read"), std::string::npos);
        expectCsvRoundTrip(report);
    }
    // To WCDMA in the first pass; back to CDMA 2000 before the second pass's calibrations, and to
    // WCDMA again. Each pass's report says it left WCDMA active; at the end the engineer is offered
    // the application the run found, and the test set is switched back to it.
    std::vector<std::string> selections;
    for (const std::string& write : b.testSetWrites()) {
        if (write.rfind("PL13:STAT:MISC:STAT:SEL:TA? '/ide0/TAS/", 0) == 0)
            selections.push_back(write.substr(39, 6));
    }
    EXPECT_EQ(selections, (std::vector<std::string>{"K3104A", "K3103B", "K3104A", "K3103B"}));
    for (const std::string& report : b.view.saved)
        EXPECT_NE(report.find("Active test application: WCDMA Mobile Test\r\n"), std::string::npos);
    EXPECT_EQ(b.testSet->activeTestApplication().model, "K3103B");
    EXPECT_EQ(b.view.caption, "Done with test. Active test application: CDMA 2000 Mobile Test");
    ASSERT_EQ(b.bench.prompter.shown().size(), 2u) << testing::PrintToString(b.bench.promptTexts());
    EXPECT_EQ(b.bench.prompter.lastText(),
              "The run has left the test set in the WCDMA Mobile Test application; it ran the CDMA 2000 Mobile Test "
              "application when Option 003 began.\n\nSwitch it back now? The test set restarts, which takes about 3 "
              "minutes.");
    EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
}

class Opt003Golden : public testing::TestWithParam<testing_support::GoldenLocale> {};

// The saved report of a pass of all ten tests on a fixed bench, whole: a name, unit, number of
// decimals, separator or column that changes shows.
TEST_P(Opt003Golden, SavedReportOfAFullPassIsAsBefore)
{
    Opt003Bench b(testing_support::opt003TestSet(), 1.0, testing_support::kGoldenSeed, GetParam().locale,
                  GetParam().decimalSeparator);
    b.controls.saveAll = true;
    b.run(kAllTests);
    ASSERT_EQ(b.view.saved.size(), 1u);
    testing_support::ExpectGolden("option003", GetParam(), b.view.saved[0]);
    EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
}

INSTANTIATE_TEST_SUITE_P(Locales, Opt003Golden, testing::ValuesIn(testing_support::kGoldenLocales),
                         testing_support::CaseName());

// One spoilt quantity of the test set: its test fails, by this many lines, and nothing else does.
// The values that report the quantity move by what the fault does to it, against a healthy test
// set on the same seed (the same noise): a term of the wrong sign or left out shows, even where
// the verdict would not. A fault that moves a value near a limit passes or fails by its sign.
struct SingleFault {
    const char* name;  // the quantity
    double amount;
    const char* failingBlock;
    int failures;
    const char* movedPrefix;  // the block's measurements that report the quantity; none: no plain move
    double move;
    double tolerance;  // the report's last decimal, and what the receiver's noise floor takes off a move
};

double actualOf(const std::string& line)
{
    return platform::parseDecimal(platform::trim(results::SplitReportLine(line).actual)).value_or(1e9);
}

const std::vector<Opt003Bench::BlockLine>& healthyLines()
{
    static const std::vector<Opt003Bench::BlockLine> lines = [] {
        Opt003Bench b;
        b.run(kAllTests);
        return b.measurementLinesByBlock();
    }();
    return lines;
}

class Opt003SingleFault : public testing::TestWithParam<SingleFault> {};

TEST_P(Opt003SingleFault, FailsAtItsOwnTestOnlyAndMovesItsValues)
{
    const SingleFault& f = GetParam();
    sim::T530Config config = testing_support::opt003TestSet();
    config.omniloop.qualityFaults[f.name] = f.amount;
    Opt003Bench b(config);
    b.run(kAllTests);
    const std::map<std::string, int> failures =
        f.failures == 0 ? std::map<std::string, int>{} : std::map<std::string, int>{{f.failingBlock, f.failures}};
    EXPECT_EQ(b.failuresByBlock(), failures) << testing::PrintToString(b.failingLines());
    EXPECT_NE(b.resultLines.report().find(summary(kMeasurementsPerPass, f.failures)), std::string::npos);
    if (f.movedPrefix != nullptr) {
        const std::vector<Opt003Bench::BlockLine> lines = b.measurementLinesByBlock();
        ASSERT_EQ(lines.size(), healthyLines().size());
        int moved = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].block != f.failingBlock || lines[i].line.rfind(f.movedPrefix, 0) != 0)
                continue;
            EXPECT_NEAR(actualOf(lines[i].line) - actualOf(healthyLines()[i].line), f.move, f.tolerance)
                << lines[i].line << "\n" << healthyLines()[i].line;
            ++moved;
        }
        EXPECT_GT(moved, 0);
    }
    EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
}

constexpr const char* kPowerAccuracy = "Demod CW Power Accuracy";
constexpr const char* kFormatFactor = "Demod Format Factor";
constexpr const char* kCdmaQuality = "CDMA 2000 Loopback Waveform Quality";
constexpr const char* kWcdmaQuality = "WCDMA Loopback Waveform Quality";

INSTANTIATE_TEST_SUITE_P(
    Quantities, Opt003SingleFault,
    testing::Values(SingleFault{"ChannelPower", 2, kPowerAccuracy, 9, "Gain Error,", -2, 0.002},
                    SingleFault{"Noise", 3, kPowerAccuracy, 9, "SNR,", -3, 0.11},
                    SingleFault{"FormatFactor", 1, kFormatFactor, 9, "Demod Format Factor,", -1, 0.03},
                    SingleFault{"EstimatedRho", 0.05, "Demod Estimated Rho", 9, "Est Rho,", -0.05, 0.0002},
                    SingleFault{"LevelFactor", 2, "Loopback Level Accuracy", 8, nullptr, 0, 0},
                    SingleFault{"AwgnLevel", 3, "Loopback Level Accuracy", 4, nullptr, 0, 0},
                    SingleFault{"WquRho", 0.05, kCdmaQuality, 4, "Rho,", -0.05, 0.0002},
                    SingleFault{"FrequencyError", 200, kCdmaQuality, 4, "Frequency Error,", 200, 0.011},
                    SingleFault{"Feedthrough", 20, kCdmaQuality, 4, "Feedthru,", 20, 0.11},
                    SingleFault{"MagnitudeError", 4, kCdmaQuality, 4, "Magnitude Error,", 4, 0.002},
                    SingleFault{"Evm", 7, kCdmaQuality, 4, "EVM,", 7, 0.002},
                    SingleFault{"WcdmaIntegrity", 0.05, kWcdmaQuality, 6, "Integrity,", -0.05, 0.002},
                    SingleFault{"WcdmaOriginOffset", 20, kWcdmaQuality, 6, "OriginOffset,", 20, 0.011},
                    SingleFault{"WcdmaEvm", 10, kWcdmaQuality, 6, "EVM,", 10, 0.002},
                    // Near a limit: the gain error and the format factor pass a fault that takes them
                    // close to one limit and fail the same fault of the other sign.
                    SingleFault{"ChannelPower", 0.75, kPowerAccuracy, 0, "Gain Error,", -0.75, 0.002},
                    SingleFault{"ChannelPower", -1.2, kPowerAccuracy, 9, "Gain Error,", 1.2, 0.002},
                    SingleFault{"FormatFactor", 0.5, kFormatFactor, 0, "Demod Format Factor,", -0.5, 0.03},
                    SingleFault{"FormatFactor", -0.5, kFormatFactor, 9, "Demod Format Factor,", 0.5, 0.03}),
    [](const testing::TestParamInfo<SingleFault>& row) {
        return std::string(row.param.name) + (row.param.failures == 0 ? "NearALimit" : "") +
               (row.param.amount < 0 ? "Negative" : "");
    });

// The WCDMA test cannot switch the application: it says so, the report counts it as a step that
// did not complete, and says which application the test set runs.
struct SwitchFailure {
    const char* name;
    bool wcdmaInstalled;
    bool selectionRefused;
    bool factoryFeatures;  // the line then carries the mark of a point not set up as asked
};

class Opt003SwitchFailure : public testing::TestWithParam<SwitchFailure> {};

TEST_P(Opt003SwitchFailure, LeavesOneIncompleteLineAndNamesTheActiveApplication)
{
    sim::T530Config config = testing_support::opt003TestSet();
    if (!GetParam().wcdmaInstalled)
        std::erase_if(config.testApplications, [](const auto& a) { return a.model == "K3104A"; });
    Opt003Bench b(config);
    b.factoryFeatures = GetParam().factoryFeatures;
    if (GetParam().selectionRefused)
        b.bench.bench.setFault(testing_support::kTestSetAddress, {.kind = sim::FaultKind::GivenReply,
                                                                  .header = "PL13:STAT:MISC:STAT:SEL:TA?",
                                                                  .text = "1"});
    b.run({9});
    const std::vector<std::string> lines = b.resultLines.lines();
    const auto header = std::find(lines.begin(), lines.end(), results::kColumnHeadings[2]);
    ASSERT_NE(header, lines.end());
    // No title block: the line follows the report's header, then the application and the summary.
    ASSERT_EQ(b.measurementLines().size(), 1u);
    EXPECT_EQ(*(header + 1), b.measurementLines()[0]);
    const results::ReportLineFields incomplete = results::SplitReportLine(b.measurementLines()[0]);
    EXPECT_EQ(incomplete.name, "WCDMA Loopback WFQ incomplete");
    EXPECT_EQ(incomplete.actual, "Incomplete");
    EXPECT_EQ(incomplete.failMark, GetParam().factoryFeatures ? "Fail*" : "Fail");
    const std::string report = b.resultLines.report();
    EXPECT_NE(report.find("Active test application: CDMA 2000 Mobile Test\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find(summary(1, 1)), std::string::npos);
    EXPECT_EQ(b.bench.promptTexts(), (std::vector<std::string>{"Linkwright: New Test Application did not switch correctly.",
                                                                "Linkwright: TA Switch was not successful, cannot complete this test"}));
    EXPECT_EQ(b.view.caption, "Done with test. Active test application: CDMA 2000 Mobile Test");
    EXPECT_EQ(count(b.testSetWrites(), "call:oper:mode fddt"), 0u);
    EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
}

INSTANTIATE_TEST_SUITE_P(Switches, Opt003SwitchFailure,
                         testing::Values(SwitchFailure{"SelectionRefused", true, true, false},
                                         SwitchFailure{"WcdmaNotInstalled", false, false, true}),
                         testing_support::CaseName());

// A looped run whose switch back to CDMA 2000 before the second pass fails: that pass stops there,
// incomplete, with the failing step in its report and record; its report is still saved and the
// run does not loop on. The engineer is offered the application the run found.
TEST(Opt003SwitchBackFailure, StopsThePassIncompleteAndStillSavesIt)
{
    Opt003Bench b;
    b.factoryFeatures = true;
    b.controls.loop = true;
    b.controls.saveAll = true;
    b.bench.bench.setFault(testing_support::kTestSetAddress, {.kind = sim::FaultKind::GivenReply,
                                                              .header = "PL13:STAT:MISC:STAT:SEL:TA?",
                                                              .nth = 2,
                                                              .text = "1"});
    testing_support::TempFolder data;
    const auto now = [] { return testing_support::DecemberThirteenth(9, 0, 0); };
    option003::Opt003Runner runner(
        {b.context, b.flags, now, results::RunRecordSettings{data.path(), testing_support::BenchStandards(), now}},
        b.view, b.controls);
    b.bench.prompter.queue(platform::Answer::No);  // CDMA 2000 back, offered at the end
    b.controls.selected = {};
    b.controls.selected[1] = b.controls.selected[9] = true;
    runner.RunTests();

    EXPECT_EQ(b.view.loopPasses, (std::vector<int>{1, 2}));
    ASSERT_EQ(b.view.saved.size(), 2u);
    const std::string secondPass = b.view.saved[1];
    const std::string failing = results::FormatReportLine(
        {"Switch back to the CDMA 2000 application", "", "Not done", "", "", "Fail*"});
    EXPECT_NE(secondPass.find(failing), std::string::npos) << secondPass;
    EXPECT_NE(secondPass.find(summary(1, 1)), std::string::npos) << secondPass;
    EXPECT_EQ(b.view.caption, "Test incomplete. Active test application: WCDMA Mobile Test");

    results::RunRecordHistory history = results::ReadRunRecords(data.path(), "US44010123");
    ASSERT_EQ(history.records.size(), 2u) << testing::PrintToString(history.errors);
    std::sort(history.records.begin(), history.records.end(),
              [](const auto& x, const auto& y) { return x.verdict > y.verdict; });
    EXPECT_EQ(history.records[0].verdict, "PASS");
    EXPECT_EQ(history.records[1].verdict, "INCOMPLETE");
    ASSERT_EQ(history.records[1].points.size(), 1u);
    EXPECT_EQ(history.records[1].points[0].name, "Switch back to the CDMA 2000 application: Not done");
    EXPECT_EQ(history.records[1].points[0].verdict, "FAIL");
    EXPECT_EQ(b.bench.prompter.lastText().rfind("The run has left the test set in the WCDMA Mobile Test application", 0), 0u);
    EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
}

// A path-loss factor a dB off sets the loopback level a dB off: the converter then clips (a
// factor too low), which shows as gain error, or loses its signal-to-noise ratio (too high), and
// the power accuracy test fails where the constant errors of the detector tests cancel.
TEST(Opt003PathLossSensitivity, AFactorOneDbOffFailsTheDemodulationPowerAccuracy)
{
    struct Case {
        float offsetDb;
        std::size_t gainErrorFailures;
        std::optional<std::size_t> snrFailures;  // a clipping converter may lose some of it too
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 9}, Case{-1, 9, std::nullopt}}) {
        SCOPED_TRACE(c.offsetDb);
        Opt003Bench b;
        b.run({1});
        for (float& factor : b.pathLoss.PathLossCF)
            factor += c.offsetDb;
        b.run({4});
        const std::vector<std::string> failing = b.failingLines();
        const auto labelled = [&failing](const char* label) {
            return static_cast<std::size_t>(std::count_if(failing.begin(), failing.end(), [label](const std::string& line) {
                return line.rfind(label, 0) == 0;
            }));
        };
        EXPECT_EQ(labelled("Gain Error, "), c.gainErrorFailures) << testing::PrintToString(failing);
        if (c.snrFailures) {
            EXPECT_EQ(labelled("SNR, "), *c.snrFailures) << testing::PrintToString(failing);
        }
    }
}

// Where the power accuracy test takes its power reading from, by the source level the factor
// gives for the table's -30 dBm.
TEST(Opt003DemodPowerAccuracy, PowerReadingFollowsTheSourceLevel)
{
    struct Case {
        float factor;  // the source level is -30 less this
        const char* detectorMode;
        bool channelPower;
    };
    for (const Case& c : {Case{-15, "set:dap:spec 550", false}, Case{-14.5f, "set:dap:spec 104", false},
                          Case{0, "set:dap:spec 104", false}, Case{0.5f, nullptr, true}}) {
        SCOPED_TRACE(c.factor);
        Opt003Bench b;
        b.pathLoss.PathLossCF.fill(c.factor);
        b.run({4});
        const std::vector<std::string> writes = b.testSetWrites();
        EXPECT_EQ(count(writes, "fetc:cpow?"), c.channelPower ? 9u : 0u);
        EXPECT_EQ(count(writes, "fetc:dap?"), c.channelPower ? 0u : 9u);
        if (c.detectorMode) {
            EXPECT_EQ(count(writes, c.detectorMode), 9u);
        }
        EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
    }
}

// The gain error counts the table's power rounded to a whole dB, halves to the even number: the
// receiver's own error is the same for all three rows, so they differ by the rounding alone.
// A tone the converter could not read leaves the point's gain error and SNR unread, and failed;
// the other points are measured.
TEST(Opt003DemodPowerAccuracy, AToneWithoutAReadingIsNotRead)
{
    Opt003Bench b;
    b.run({1});  // the path loss, for the levels
    // The first point asks for the noise once, then the tone ten times: its first tone reading fails.
    b.bench.bench.setFault(testing_support::kTestSetAddress, {.kind = sim::FaultKind::GivenReply,
                                                              .header = "PL13:LINK:HWI:FUNCtion?",
                                                              .nth = 2,
                                                              .times = 1,
                                                              .text = "0,1,2,9,4020000,4020000,0,nan"});
    b.run({4});
    const std::vector<std::string> lines = b.measurementLines();
    ASSERT_EQ(lines.size(), 18u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const results::ReportLineFields f = results::SplitReportLine(lines[i]);
        const bool firstPoint = f.name.find(" 450 MHz,") != std::string::npos;
        EXPECT_EQ(f.actual == "Not read", firstPoint) << lines[i];
        EXPECT_EQ(f.failMark == "Fail", firstPoint) << lines[i];
    }
}

// A cell level factor the test set cannot give leaves every point unread and failed, without the
// factory's mark for a level the loopback cannot reach (the level is not known at all).
TEST(Opt003LoopbackLevel, AnUnreadableLevelFactorLeavesEveryPointUnread)
{
    Opt003Bench b;
    b.factoryFeatures = true;
    b.run({1});
    b.bench.bench.setFault(testing_support::kTestSetAddress,
                           {.kind = sim::FaultKind::GivenReply, .header = "PL13:CAL:DATA?", .times = 1, .text = "0"});
    b.run({7});
    const std::vector<std::string> lines = b.measurementLines();
    ASSERT_EQ(lines.size(), 12u);
    for (const std::string& line : lines) {
        const results::ReportLineFields f = results::SplitReportLine(line);
        EXPECT_EQ(f.actual, "Not read") << line;
        EXPECT_EQ(f.failMark, "Fail") << line;
    }
}

// The WCDMA points are set up as asked: in the factory mode none of them carries the factory's mark.
TEST(Opt003WcdmaQuality, PointsCarryNoFactoryMark)
{
    Opt003Bench b;
    b.factoryFeatures = true;
    b.run({1, 9});
    const std::vector<std::string> lines = b.measurementLines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_EQ(results::SplitReportLine(line).failMark.find('*'), std::string::npos) << line;
}

TEST(Opt003DemodPowerAccuracy, GainErrorRoundsTheExpectedPowerHalfToEven)
{
    testing_support::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "Scripts");
    folder.write("Scripts/opt003demodpacc.csv", "Demod CW Power Accuracy,,,,\r\n"
                                                "900,-30,-1.0,1.0,\r\n900,-30.5,-1.0,1.0,\r\n900,-31.5,-1.0,1.0,\r\n");
    Opt003Bench b;
    b.run({1});
    b.context.programFolder = folder.path();
    b.run({4});
    std::vector<double> gainErrors;
    for (const std::string& line : b.measurementLines()) {
        const results::ReportLineFields f = results::SplitReportLine(line);
        if (f.name.rfind("Gain Error, ", 0) == 0)
            gainErrors.push_back(platform::parseDecimal(f.actual).value_or(99));
    }
    ASSERT_EQ(gainErrors.size(), 3u);
    EXPECT_NEAR(gainErrors[1] - gainErrors[0], 0.5, 0.1);   // -30.5 counts as -30
    EXPECT_NEAR(gainErrors[2] - gainErrors[0], -0.5, 0.1);  // -31.5 counts as -32
}

// With the factory features on, a level accuracy point whose analyzer level (the total source
// power, rounded, plus the factor) lies below -10 dBm is marked.
TEST(Opt003LoopbackLevel, PointsBelowTheDetectorsBestRangeAreMarkedForTheFactory)
{
    struct Case {
        float factor;
        std::size_t marked;
    };
    // The four -50 dBm rows total about -52 dBm, the four -80 dBm rows about -82 and, with noise,
    // the other four about -69.
    for (const Case& c : {Case{30, 12}, Case{45, 8}, Case{60, 4}, Case{85, 0}}) {
        SCOPED_TRACE(c.factor);
        Opt003Bench b;
        b.factoryFeatures = true;
        b.pathLoss.PathLossCF.fill(c.factor);
        b.run({7});
        std::size_t marked = 0;
        for (const std::string& line : b.measurementLines())
            marked += results::SplitReportLine(line).failMark.find('*') != std::string::npos ? 1 : 0;
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(count(b.testSetWrites(), "call:awgn:pow:stat off"), 12u);  // after every point
        EXPECT_EQ(count(b.testSetWrites(), "call:awgn:pow:stat on"), 4u);    // only where noise is asked for
    }
}

// Aborting while the run is held in a test, after its first point, ends the run there: nothing
// more goes to the test set (but the question of which application it runs, after the WCDMA
// test's switch), the summary counts what was measured, and the window shows it stopped.
struct AbortCase {
    const char* name;
    std::size_t test;
    int firstPointLines;
};

class Opt003AbortDuring : public testing::TestWithParam<AbortCase> {};

TEST_P(Opt003AbortDuring, EndsTheRunWhereItIsHeld)
{
    const AbortCase& a = GetParam();
    Opt003Bench b;
    b.run({1});
    const int stopsBefore = b.view.stops;
    std::size_t writesWhenHeld = 0;
    b.bench.clock.onPump([&] {
        if (writesWhenHeld != 0)
            return;
        if (b.view.pausedShown) {
            writesWhenHeld = b.testSetWrites().size();
            b.runner.AbortClicked();
        } else if (!b.controls.paused && !b.measurementLines().empty()) {
            b.runner.PauseClicked();
        }
    });
    b.bench.prompter.queue(platform::Answer::No);
    b.run({a.test});
    ASSERT_NE(writesWhenHeld, 0u);
    const bool wcdma = a.test == option003::kWcdmaTest;
    const std::vector<std::string> writes = b.testSetWrites();
    // Left in WCDMA: the report says so, and the engineer (who declines here) is offered CDMA 2000 back.
    ASSERT_EQ(writes.size(), writesWhenHeld + (wcdma ? 2 : 0));
    if (wcdma) {
        EXPECT_EQ(writes[writes.size() - 2], "syst:appl?");
        EXPECT_EQ(writes.back(), "syst:curr:ta:mod?");
        EXPECT_EQ(b.view.caption, "Test stopped. Active test application: WCDMA Mobile Test");
        EXPECT_EQ(b.view.statuses.back(), shell::kStatusCaptionRed);
    } else {
        EXPECT_EQ(b.view.statuses.back(), shell::kStatusStopped);
    }
    EXPECT_EQ(b.measurementLines().size(), static_cast<std::size_t>(a.firstPointLines));
    EXPECT_NE(b.resultLines.report().find(summary(a.firstPointLines, 0)), std::string::npos);
    EXPECT_FALSE(b.view.pausedShown);
    EXPECT_EQ(b.view.stops, stopsBefore + 1);
    EXPECT_FALSE(b.runner.isRunning());
    EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
}

INSTANTIATE_TEST_SUITE_P(Tests, Opt003AbortDuring,
                         testing::Values(AbortCase{"DemodPowerAccuracy", 4, 2}, AbortCase{"DemodFormatFactor", 5, 1},
                                         AbortCase{"DemodEstimatedRho", 6, 1}, AbortCase{"LoopbackLevel", 7, 1},
                                         AbortCase{"WaveformQuality", 8, 5}, AbortCase{"WcdmaWaveformQuality", 9, 3}),
                         testing_support::CaseName());

// A pause while the test set restarts into the WCDMA application takes effect right after the
// switch: the test sends nothing of its own, and the report and the status say that the WCDMA
// application is now active.
TEST(Opt003PauseDuringTheSwitch, HoldsAfterItAndSaysWhichApplicationRuns)
{
    Opt003Bench b;
    std::string captionDuringTheSwitch;
    b.bench.clock.onPump([&] {
        const std::vector<std::int64_t>& waits = b.bench.clock.waits();
        if (captionDuringTheSwitch.empty() && !waits.empty() && waits.back() == shell::clsTA_Switch::kRebootWaitMs) {
            captionDuringTheSwitch = b.view.caption;
            b.runner.PauseClicked();
        } else if (b.view.pausedShown) {
            b.runner.AbortClicked();
        }
    });
    b.bench.prompter.queue(platform::Answer::No);  // the offer of CDMA 2000 back
    b.run({9});
    EXPECT_EQ(captionDuringTheSwitch, "Switching the test application to WCDMA Mobile Test...");
    EXPECT_EQ(b.testSet->activeTestApplication().model, "K3104A");
    const std::vector<std::string> writes = b.testSetWrites();
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[writes.size() - 3], "SYST:APPL:CAT:REV? 'WCDMA Mobile Test'");  // the record read again
    EXPECT_EQ(writes[writes.size() - 2], "syst:appl?");
    const std::string report = b.resultLines.report();
    EXPECT_NE(report.find("Active test application: WCDMA Mobile Test\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find(summary(0, 0)), std::string::npos);
    EXPECT_EQ(b.view.caption, "Test stopped. Active test application: WCDMA Mobile Test");
    EXPECT_EQ(b.view.statuses.back(), shell::kStatusCaptionRed);
    EXPECT_FALSE(b.runner.isRunning());
    EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
}

// Abort or the close box while the test set restarts for a switch ends the wait at once: the run
// stops, nothing more goes to the restarting test set, and the report and status say it restarts.
// The restart goes on in the test set. The same holds for the switch back that ends a run.
TEST(Opt003LeaveTheSwitch, EndsTheWaitAtOnceAndTheRestartGoesOn)
{
    struct Case {
        const char* name;
        bool windowClosed;
        bool atTheSwitchBack;
    };
    for (const Case& c : {Case{"Abort", false, false}, Case{"window closed", true, false},
                          Case{"Abort during the switch back", false, true}}) {
        SCOPED_TRACE(c.name);
        Opt003Bench b;
        int restarts = 0;
        std::int64_t leftAtMs = -1;
        b.bench.clock.onPump([&] {
            const std::vector<std::int64_t>& waits = b.bench.clock.waits();
            if (leftAtMs >= 0 || !b.view.waitingForTestSet || waits.empty() ||
                waits.back() != shell::clsTA_Switch::kRebootWaitMs)
                return;
            if (++restarts < (c.atTheSwitchBack ? 2 : 1))
                return;
            leftAtMs = b.bench.clock.nowMs();
            if (c.windowClosed)
                b.runner.AbortAtNextPoint();
            else
                b.runner.AbortClicked();
        });
        b.run({9});
        ASSERT_GE(leftAtMs, 0);
        EXPECT_EQ(b.bench.clock.nowMs(), leftAtMs);  // at once
        EXPECT_EQ(b.testSetWrites().back(), "pl13:inst:reboot");
        EXPECT_TRUE(b.runner.testSetRestarting());
        const std::string restart = c.atTheSwitchBack ? "The test set is restarting with CDMA 2000 Mobile Test"
                                                      : "The test set is restarting with WCDMA Mobile Test";
        EXPECT_NE(b.resultLines.report().find("Stopped while the test set was restarting; the restart goes on: " +
                                              restart + "."),
                  std::string::npos);
        EXPECT_EQ(b.view.caption, "Test stopped. " + restart + ".");
        EXPECT_EQ(b.view.statuses.back(), shell::kStatusCaptionRed);
        EXPECT_FALSE(b.view.waitingForTestSet);
        EXPECT_FALSE(b.runner.isRunning());
        b.bench.clock.onPump({});
        b.bench.clock.advance(shell::clsTA_Switch::kRebootWaitMs);
        EXPECT_EQ(b.bench.ask(testing_support::kTestSetAddress, "syst:curr:ta:mod?"),
                  c.atTheSwitchBack ? "\"K3103B\"" : "\"K3104A\"");
        EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
    }
}

// Abort is taken only while the run holds or waits for the restart: a click that arrives after the
// switch, while the run measures (a stale click from the window), changes nothing.
TEST(Opt003LeaveTheSwitch, AnAbortAfterTheSwitchHasEndedChangesNothing)
{
    Opt003Bench undisturbed;
    undisturbed.run({9});
    Opt003Bench b;
    bool clicked = false;
    b.bench.clock.onPump([&] {
        if (clicked || b.view.testSetWaits != 1 || b.view.waitingForTestSet)
            return;
        clicked = true;
        b.runner.AbortClicked();
    });
    b.run({9});
    ASSERT_TRUE(clicked);
    EXPECT_EQ(b.view.caption, undisturbed.view.caption);
    EXPECT_EQ(b.measurementLines().size(), undisturbed.measurementLines().size());
    EXPECT_EQ(b.resultLines.report().find("Stopped"), std::string::npos);
    EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
}

}  // namespace
