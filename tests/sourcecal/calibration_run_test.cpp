#include "case_name.h"
#include "golden_file.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "sim/calibration_files.h"
#include "source_cal_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace testing_support;
using sourcecal::CalibrationRun;
using sourcecal::kRfInOut;
using sourcecal::kRfOutOnly;
using sourcecal::RunOutcome;

const std::string kCheckAdvice = "\r\n\r\nCheck the connections; check the power meter zeroing; and rerun the test.";

struct UncalibratedBench : SourceCalBench {
    explicit UncalibratedBench(int configuration, std::uint32_t seed = BenchSeed())
        : SourceCalBench(1.0, seed), testSet(&addUncalibratedBench(configuration))
    {
        frequencies = sourcecal::ReadCalFreqs(runtimeDataFolder()).table;
    }

    RunOutcome calibrate(int source, int port)
    {
        run = std::make_unique<CalibrationRun>(services(), window, frequencies);
        return run->RunCalibration(source, port);
    }

    std::vector<std::string> dataWrites() const
    {
        std::vector<std::string> writes;
        for (const std::string& w : t.writes(kTestSetAddress)) {
            if (w.rfind("pl13:cal:data", 0) == 0)
                writes.push_back(w);
        }
        return writes;
    }

    sim::T530* testSet;
    sourcecal::CalFrequencies frequencies;
    FakeRunWindow window;
    std::unique_ptr<CalibrationRun> run;
};

struct SourcePort {
    const char* name;
    int configuration;
    int source;
    int port;
};

class FullCalibration : public testing::TestWithParam<SourcePort> {};

// The factors the run measures and writes cancel the bench's hidden error: the corrected source
// verifies well inside its limit at every frequency and level.
TEST_P(FullCalibration, WrittenFactorsCancelTheHiddenError)
{
    const SourcePort c = GetParam();
    UncalibratedBench b(c.configuration);
    ASSERT_EQ(b.calibrate(c.source, c.port), RunOutcome::Completed) << testing::PrintToString(b.t.promptTexts());
    EXPECT_TRUE(b.t.prompter.shown().empty()) << testing::PrintToString(b.t.promptTexts());
    EXPECT_FALSE(b.flags.RunAborted);
    EXPECT_EQ(b.run->verification().size(), c.port == kRfOutOnly ? 35u : 28u);
    double worst = 0;
    for (const sourcecal::VerificationPoint& point : b.run->verification())
        worst = std::max(worst, std::fabs(point.errorDb));
    EXPECT_LT(worst, 0.2);
    EXPECT_TRUE(b.correctionOn(c.source));

    // Each pass found the path's hidden error at its attenuator step, as the sensor reads it.
    const sim::BenchTruth& truth = b.t.bench.signalModel().truth();
    const sim::TestSetPort port = c.port == kRfOutOnly ? sim::TestSetPort::RfOutOnly : sim::TestSetPort::RfInOut;
    ASSERT_FALSE(b.run->points().empty());
    for (const sourcecal::CalibrationPoint& point : b.run->points()) {
        const double hertz = point.megahertz * 1e6;
        ASSERT_TRUE(point.firstPassError && point.secondPassError) << point.megahertz;
        EXPECT_NEAR(*point.firstPassError, truth.sourceError(c.source, port, hertz, 1) + truth.sensorError(hertz), 0.01)
            << point.megahertz;
        EXPECT_NEAR(*point.secondPassError, truth.sourceError(c.source, port, hertz, 2) + truth.sensorError(hertz), 0.01)
            << point.megahertz;
    }

    // The level-loss file as the run laid it out: generic first rows, measured rows, the last row
    // extrapolated from the one before it.
    const std::string name = sim::CalibrationFiles::LevelLossFile(
        c.source, c.port == kRfOutOnly ? sim::TestSetPort::RfOutOnly : sim::TestSetPort::RfInOut);
    const sim::CalibrationFile& file = b.testSet->calibrationFiles().active(name);
    const std::size_t rows = b.frequencies.last();
    ASSERT_EQ(file.rows.size(), rows);
    EXPECT_DOUBLE_EQ(file.rows[0][0], 300e6);
    EXPECT_DOUBLE_EQ(file.rows[0][1], 0.01);
    EXPECT_DOUBLE_EQ(file.rows[1][12], 0.07);
    // Every column of the last row is the row before it times 1.054: the 0 dB columns (1 and 6)
    // from the first pass, the others from the second.
    for (std::size_t column = 1; column <= 12; ++column)
        EXPECT_NEAR(file.rows[rows - 1][column], std::round(file.rows[rows - 2][column] * 1.054 * 1000) / 1000, 1e-9)
            << column;
    EXPECT_EQ(file.rows[5][1], file.rows[5][6]);  // both 0 dB columns take the first pass
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

INSTANTIATE_TEST_SUITE_P(
    SourcesAndPorts, FullCalibration,
    testing::Values(SourcePort{"Config1Source1InOut", 1, 1, kRfInOut}, SourcePort{"Config2Source2InOut", 2, 2, kRfInOut},
                    SourcePort{"Config3Source1OutOnly", 3, 1, kRfOutOnly},
                    SourcePort{"Config4Source1InOut", 4, 1, kRfInOut}, SourcePort{"Config4Source2OutOnly", 4, 2, kRfOutOnly}),
    testing_support::CaseName());

class CalibrationGolden : public testing::TestWithParam<GoldenLocale> {};

// The report of a calibration of source 1 at RF IN/OUT on a fixed bench, whole: a name, unit,
// number of decimals, separator or column that changes shows.
TEST_P(CalibrationGolden, ReportOfACalibrationIsAsBefore)
{
    UncalibratedBench b(4, kGoldenSeed);
    b.decimalSeparator = GetParam().decimalSeparator;
    ASSERT_EQ(b.calibrate(1, kRfInOut), RunOutcome::Completed) << testing::PrintToString(b.t.promptTexts());
    ExpectGolden("source_calibration", GetParam(), b.run->report());
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

INSTANTIATE_TEST_SUITE_P(Locales, CalibrationGolden, testing::ValuesIn(kGoldenLocales), CaseName());

// Consecutive repeats of one entry as one: how often the meter is asked whether it has finished
// depends on its timing, not on the run.
template <typename T>
std::vector<T> collapsed(const std::vector<T>& entries, const T& repeated)
{
    std::vector<T> out;
    for (const T& e : entries) {
        if (!(e == repeated && !out.empty() && out.back() == repeated))
            out.push_back(e);
    }
    return out;
}

// The commands of a calibration of source 1 at RF IN/OUT, as the run must send them, with the
// values of the measured factors left open ("*"); and its waits.
struct ExpectedCalibration {
    std::vector<std::string> commands;
    std::vector<std::int64_t> waits;

    void ts(const std::string& c) { commands.push_back("TS " + c); }
    void pm(const std::string& c) { commands.push_back("PM " + c); }
    void reading(const std::string& fetch)
    {
        for (const char* c : {"init1:imm", "*CLS", "*opc", "*opc?"})
            pm(c);
        pm(fetch);
        waits.push_back(250);
    }

    explicit ExpectedCalibration(const sourcecal::CalFrequencies& f)
    {
        ts("*rst");
        pm("*rst");
        for (const char* c : {"syst:corr:stat off", "pl13:stat:rfio:rfs:dest s1s2_rfinout", "pl13:stat:rfs1:lev:sysl:cal off",
                              "pl13:stat:rfs1:digm:iqm off", "pl13:stat:rfs1:lev:rf on", "pl13:stat:rfs2:lev:rf off",
                              "pl13:stat:rfs1:lev:mode norm"})
            ts(c);
        const std::size_t n = f.last();
        for (const char* level : {"-20", "-30"}) {
            for (std::size_t k = 2; k + 2 <= n; ++k) {
                ts(std::string("pl13:stat:rfs1:lev:norm:ampl ") + level);
                pm("freq " + f.lines[k] + " mhz");
                ts("pl13:stat:rfs1:freq " + f.lines[k] + "000000");
                ts("pl13:stat:rfs1:lev:norm:att?");
                waits.push_back(100);
                pm("trig");
                pm("conf1");
                reading("fetc?");
            }
        }
        ts("pl13:stat:rfs1:lev:sysl:cal off");
        ts("pl13:cal:file:max:row 'rfsrc1_level_sys_loss'," + std::to_string(n - 1));
        ts("pl13:cal:end");
        ts("pl13:cal:beg");
        for (std::size_t r = 0; r < n; ++r) {
            const std::string cell = "pl13:cal:data 'rfsrc1_level_sys_loss'," + std::to_string(r) + ",";
            ts(cell + "0," + f.lines[r] + "000000");
            for (int c = 1; c <= 12; ++c)
                ts(cell + std::to_string(c) + "," + (r == 0 ? "0.01" : r == 1 ? "0.07" : "*"));
        }
        ts("pl13:cal:end");
        ts("pl13:stat:rfs1:lev:sysl:cal on");
        for (const char* megahertz : {"425", "875", "975", "1875", "1975", "2025", "2700"}) {
            pm(std::string("freq ") + megahertz + " mhz");
            ts(std::string("pl13:stat:rfs1:freq ") + megahertz + "000000");
            for (int level = -20; level >= -50; level -= 10) {
                ts("pl13:stat:rfs1:lev:norm:ampl " + std::to_string(level));
                waits.push_back(level == -50 ? 500 : 200);
                pm("trig");
                if (level <= -40) {  // the settling check first
                    pm("conf1");
                    reading("fetc?");
                    waits.push_back(500);
                    reading("fetc1?");
                }
                pm("conf1");
                reading("fetc?");
            }
        }
        waits = collapsed<std::int64_t>(waits, 250);
    }
};

TEST(CalibrationRun, BusTrafficIsPinned)
{
    UncalibratedBench b(4);
    ASSERT_EQ(b.calibrate(1, kRfInOut), RunOutcome::Completed);
    std::vector<std::string> sent = SentCommands(b.t);
    for (std::string& text : sent) {
        // A measured factor's value depends on the bench; the cell it goes to does not.
        const std::vector<std::string> fields = platform::split(text, ',');
        if (text.rfind("TS pl13:cal:data", 0) == 0 && fields.size() == 4 && fields[2] != "0" && fields[3] != "0.01" &&
            fields[3] != "0.07")
            text = fields[0] + "," + fields[1] + "," + fields[2] + ",*";
    }
    const ExpectedCalibration expected(b.frequencies);
    sent = collapsed<std::string>(sent, "PM *opc?");
    EXPECT_EQ(sent.size(), expected.commands.size());
    for (std::size_t i = 0; i < std::min(sent.size(), expected.commands.size()); ++i) {
        if (sent[i] != expected.commands[i]) {
            ADD_FAILURE() << "first difference at " << i << ": \"" << sent[i] << "\" where \"" << expected.commands[i]
                          << "\" was expected";
            break;
        }
    }
    EXPECT_EQ(collapsed<std::int64_t>(b.t.clock.waits(), 250), expected.waits);
}

struct Failure {
    const char* name;
    void (*arrange)(UncalibratedBench&);
    RunOutcome outcome;
    std::string message;  // the first words of the message shown, empty: none
    bool runAborted;
    bool writesData;
};

class CalibrationFailure : public testing::TestWithParam<Failure> {};

// However the run ends early, the correction of both sources is on at the end and nothing of the
// level-loss file was written unless the run got as far as writing all of it.
TEST_P(CalibrationFailure, EndsWithTheCorrectionOnAndNoHalfFile)
{
    const Failure c = GetParam();
    UncalibratedBench b(4);
    c.arrange(b);
    RunOutcome outcome = RunOutcome::Completed;
    bool programEnded = false;
    try {
        outcome = b.calibrate(1, kRfInOut);
    } catch (const platform::ProgramEnd&) {
        programEnded = true;
    }
    if (c.message.empty()) {
        EXPECT_TRUE(b.t.prompter.shown().empty()) << testing::PrintToString(b.t.promptTexts());
    } else {
        ASSERT_FALSE(b.t.prompter.shown().empty());
        EXPECT_EQ(b.t.prompter.shown().front().prompt.text.rfind(c.message, 0), 0u)
            << b.t.prompter.shown().front().prompt.text;
    }
    if (!programEnded) {
        EXPECT_EQ(outcome, c.outcome);
    }
    EXPECT_EQ(b.flags.RunAborted, c.runAborted);
    // A test set that went off comes back with what it had stored: no half-written file.
    b.t.clock.advance(31000);
    EXPECT_TRUE(b.correctionOn(1));
    EXPECT_TRUE(b.correctionOn(2));
    const sim::CalibrationFiles& files = b.testSet->calibrationFiles();
    if (c.outcome == RunOutcome::Stopped) {
        EXPECT_EQ(files.active("rfsrc1_level_sys_loss").rows, files.stored("rfsrc1_level_sys_loss").rows);
    }
    EXPECT_EQ(b.dataWrites().empty(), !c.writesData);
    if (!c.writesData) {
        EXPECT_FALSE(b.window.visible);
    }
}

void abortAfterThreePoints(UncalibratedBench& b)
{
    b.t.clock.onPump([&b] {
        if (b.window.plotted.size() == 3)
            b.flags.RunAborted = true;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Ends, CalibrationFailure,
    testing::Values(
        Failure{"AbortDuringAcquisition", abortAfterThreePoints, RunOutcome::Aborted, "", true, false},
        Failure{"PowerMeterTimesOut",
                [](UncalibratedBench& b) {
                    b.t.bench.setFault(kPowerMeterAddress,
                                       {.kind = sim::FaultKind::NoReply, .header = "fetc?", .nth = 5, .times = 1});
                },
                RunOutcome::Stopped, "Encountered an error while making a reading with the power meter", false, false},
        // A reply that is no finite number is no reading: the run stops, nothing is written.
        Failure{"MeterAnswersNan",
                [](UncalibratedBench& b) {
                    b.t.bench.setFault(kPowerMeterAddress,
                                       {.kind = sim::FaultKind::GivenReply, .header = "fetc?", .nth = 5, .times = 1, .text = "-nan"});
                },
                RunOutcome::Stopped, "The power meter answered \"-nan\", which is no reading.", false, false},
        Failure{"TestSetPowerCycledWhileWritten",
                [](UncalibratedBench& b) {
                    b.t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::PowerCycle,
                                                         .header = "pl13:cal:data",
                                                         .nth = 20,
                                                         .times = 1,
                                                         .delayMs = 30000});
                },
                RunOutcome::Stopped, "Encountered an error while sending a command to the test set", false, true},
        Failure{"WrongAttenuator",
                [](UncalibratedBench& b) {
                    b.t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::GivenReply,
                                                         .header = "pl13:stat:rfs1:lev:norm:att?",
                                                         .times = 1,
                                                         .text = "30.00"});
                },
                RunOutcome::Aborted,
                "Wrong attenuator setting. Power set to -20 dBm. Attenuator set to 30.00 dBm. The program will stop.",
                true, false},
        Failure{"ErrorBeyondTwoDecibels",
                [](UncalibratedBench& b) { b.t.bench.signalModel().setSensorCableLossAt1GHz(5); }, RunOutcome::Aborted,
                "The power error has exceeded 2 dB." + kCheckAdvice, false, false},
        Failure{"DeadAttenuatorStep",
                [](UncalibratedBench& b) { b.t.bench.signalModel().truth().deadAttenuatorColumn = 3; },
                RunOutcome::Aborted, "The power error has exceeded 0.5 dB." + kCheckAdvice, true, true}),
    testing_support::CaseName());

// The test set leaves the bus at the third calibration frequency: one message, naming the command
// it left at; the run's later calls to it, its clean-up included, add none.
TEST(CalibrationRun, ATestSetThatLeavesTheBusIsOneMessageNamingTheCommand)
{
    UncalibratedBench b(4);
    b.t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::Gone, .header = "pl13:stat:rfs1:freq", .nth = 3});
    RunOutcome outcome = RunOutcome::Completed;
    try {
        outcome = b.calibrate(1, kRfInOut);
    } catch (const platform::ProgramEnd&) {
        outcome = RunOutcome::Aborted;
    }
    EXPECT_NE(outcome, RunOutcome::Completed);
    ASSERT_EQ(b.t.prompter.shown().size(), 1u) << testing::PrintToString(b.t.promptTexts());
    const std::string& text = b.t.prompter.shown().front().prompt.text;
    EXPECT_EQ(text.rfind("Encountered an error while sending a command to the test set (\"pl13:stat:rfs1:freq ", 0), 0u)
        << text;
    EXPECT_FALSE(b.t.gpib.Answering(instrument::kTestSet));
    EXPECT_NE(b.run->end().note.find("The test set does not answer: its level correction could not be switched back on."),
              std::string::npos)
        << b.run->end().note;
}

// The same run, again once the test set is found: what the earlier run could not put back is not
// this run's to tell.
TEST(CalibrationRun, ARunAfterATestSetFoundAgainTellsOnlyItsOwnEnd)
{
    UncalibratedBench b(4);
    b.t.bench.setFault(kTestSetAddress,
                       {.kind = sim::FaultKind::Gone, .header = "pl13:stat:rfs1:freq", .nth = 3, .times = 1, .delayMs = 60000});
    b.calibrate(1, kRfInOut);
    ASSERT_NE(b.run->end().note.find("does not answer"), std::string::npos);
    b.t.clock.advance(120000);  // past its minute off the bus
    b.t.gpib.Check();
    EXPECT_EQ(b.run->RunCalibration(1, kRfInOut), RunOutcome::Completed);
    EXPECT_EQ(b.run->end().verdict, "PASS");
    EXPECT_EQ(b.run->end().note.find("does not answer"), std::string::npos) << b.run->end().note;
}

// The run's end names the largest error its check found, where and against what limit.
TEST(CalibrationRun, ItsEndNamesTheChecksLargestError)
{
    UncalibratedBench b(4);
    ASSERT_EQ(b.calibrate(1, kRfInOut), RunOutcome::Completed);
    const std::vector<sourcecal::VerificationPoint>& points = b.run->verification();
    ASSERT_EQ(points.size(), 28u);
    const auto largest = std::max_element(points.begin(), points.end(), [](const auto& x, const auto& y) {
        return std::fabs(x.errorDb) < std::fabs(y.errorDb);
    });
    EXPECT_EQ(b.run->end().note, "The check after the new factors measured 28 points; the largest error, " +
                                     platform::formatFixed(largest->errorDb, 3) + " dB at " +
                                     std::to_string(static_cast<int>(largest->megahertz)) + " MHz, " +
                                     std::to_string(largest->levelDbm) + " dBm, against a limit of 0.5 dB.");
    // It is the largest in size: a larger negative error than any positive one is the one named.
    for (const sourcecal::VerificationPoint& point : points)
        EXPECT_LE(std::fabs(point.errorDb), std::fabs(largest->errorDb));
    EXPECT_EQ(b.window.runEnd, platform::RunEndText(b.run->end()));
}

TEST(CalibrationRun, SourceDriftingDuringTheRunFailsWithTheLimitMessage)
{
    UncalibratedBench b(4);
    b.t.bench.signalModel().truth().driftDbPerMinute = 1.5;
    RunOutcome outcome = RunOutcome::Completed;
    try {
        outcome = b.calibrate(1, kRfInOut);
    } catch (const platform::ProgramEnd&) {
        outcome = RunOutcome::Aborted;  // drift beyond 2 dB already while acquiring
    }
    EXPECT_EQ(outcome, RunOutcome::Aborted);
    ASSERT_FALSE(b.t.prompter.shown().empty());
    const std::string& text = b.t.prompter.shown().front().prompt.text;
    EXPECT_TRUE(text == "The power error has exceeded 0.5 dB." + kCheckAdvice ||
                text == "The power error has exceeded 2 dB." + kCheckAdvice)
        << text;
    EXPECT_TRUE(b.correctionOn(1));
}

// The limits judge the error as the report shows it (three decimals): exactly at the limit
// passes, a thousandth beyond fails. 2 dB while acquiring ends the program; 0.5 dB in the check
// after ends the run.
TEST(CalibrationRun, LimitsAtTheirBoundaries)
{
    struct Case {
        const char* name;
        bool verification;  // the first check point, else the first acquisition point (both at -20 dBm)
        const char* reading;
        bool fails;
    };
    const Case cases[] = {
        {"AcquisitionAtTwo", false, "-18.000", false},      {"AcquisitionBeyondTwo", false, "-17.999", true},
        {"AcquisitionAtMinusTwo", false, "-22.000", false}, {"AcquisitionBeyondMinusTwo", false, "-22.001", true},
        {"CheckAtHalf", true, "-19.500", false},            {"CheckBeyondHalf", true, "-19.499", true},
        {"CheckAtMinusHalf", true, "-20.500", false},       {"CheckBeyondMinusHalf", true, "-20.501", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UncalibratedBench b(4);
        // One fetch a point: both acquisition passes come before the check.
        const int nth = c.verification ? static_cast<int>(2 * (b.frequencies.last() - 3)) + 1 : 1;
        b.t.bench.setFault(kPowerMeterAddress,
                           {.kind = sim::FaultKind::GivenReply, .header = "fetc?", .nth = nth, .times = 1, .text = c.reading});
        bool programEnded = false;
        RunOutcome outcome = RunOutcome::Completed;
        try {
            outcome = b.calibrate(1, kRfInOut);
        } catch (const platform::ProgramEnd&) {
            programEnded = true;
        }
        const std::vector<std::string> prompts = b.t.promptTexts();
        const auto said = [&prompts](const std::string& text) {
            return std::any_of(prompts.begin(), prompts.end(),
                               [&text](const std::string& p) { return p.find(text) != std::string::npos; });
        };
        if (c.verification) {
            EXPECT_EQ(outcome, c.fails ? RunOutcome::Aborted : RunOutcome::Completed);
            EXPECT_EQ(said("The power error has exceeded 0.5 dB."), c.fails);
        } else {
            // A factor of 2 dB off still goes in; the check after then finds it, which is not
            // this test's concern.
            EXPECT_EQ(programEnded, c.fails);
            EXPECT_EQ(said("The power error has exceeded 2 dB."), c.fails);
        }
    }
}

// An attenuator that is not where a pass expects it moves the level by 5 dB, towards the step
// the pass measures.
TEST(CalibrationRun, UnexpectedAttenuatorMovesTheLevelFiveDecibels)
{
    struct Case {
        const char* name;
        int pass;
        const char* attenuator;
        const char* level;
    };
    const Case cases[] = {{"FirstPassTen", 1, "10.00", "-15"},
                          {"SecondPassZero", 2, "0.00", "-35"},
                          {"SecondPassTwenty", 2, "20.00", "-25"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UncalibratedBench b(4);
        const int nth = c.pass == 1 ? 1 : static_cast<int>(b.frequencies.last() - 3) + 1;
        b.t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::GivenReply,
                                             .header = "pl13:stat:rfs1:lev:norm:att?",
                                             .nth = nth,
                                             .times = 1,
                                             .text = c.attenuator});
        b.calibrate(1, kRfInOut);
        std::vector<std::string> sent;
        for (const std::string& w : b.t.writes(kTestSetAddress)) {
            if (w != "*cls" && w != "syst:err?")
                sent.push_back(w);
        }
        std::size_t queries = 0;
        const auto query = std::find_if(sent.begin(), sent.end(), [&](const std::string& w) {
            return w == "pl13:stat:rfs1:lev:norm:att?" && ++queries == static_cast<std::size_t>(nth);
        });
        ASSERT_NE(query, sent.end());
        ASSERT_NE(query + 1, sent.end());
        EXPECT_EQ(*(query + 1), std::string("pl13:stat:rfs1:lev:norm:ampl ") + c.level);
        EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
    }
}

// A meter that never finishes a measurement, or whose readings never settle, is given up on with
// a message instead of being asked for ever.
TEST(PowerMeterReader, GivesUpOnAMeterThatNeverFinishesOrSettles)
{
    using sourcecal::PowerMeterReader;
    {
        SourceCalBench b;
        b.addStandardBench(4);
        b.t.bench.setFault(kPowerMeterAddress, {.kind = sim::FaultKind::GivenReply, .header = "*opc?", .text = "0"});
        PowerMeterReader reader(b.t.gpib, b.t.clock, b.t.prompter);
        const std::int64_t start = b.t.clock.nowMs();
        EXPECT_FALSE(reader.Read(0, 0));
        EXPECT_GE(b.t.clock.nowMs() - start, PowerMeterReader::kMeterReadyLimitMs);
        EXPECT_LT(b.t.clock.nowMs() - start, PowerMeterReader::kMeterReadyLimitMs + 1000);
        ASSERT_EQ(b.t.prompter.shown().size(), 1u);
        EXPECT_EQ(b.t.prompter.shown()[0].prompt.text.rfind("The power meter did not finish its measurement within 30 "
                                                            "seconds",
                                                            0),
                  0u);
    }
    {
        SourceCalBench b;
        b.addStandardBench(4);
        // The first reading, then fetches that jump by 10 dB each time ("fetc?" and "fetc1?" are
        // one command).
        b.t.bench.setFault(kPowerMeterAddress,
                           {.kind = sim::FaultKind::GivenReply, .header = "fetc?", .times = 1, .text = "-35"});
        for (int i = 0; i < 2 * PowerMeterReader::kSettlingTriesLimit; ++i)
            b.t.bench.setFault(kPowerMeterAddress, {.kind = sim::FaultKind::GivenReply, .header = "fetc1?", .nth = i + 1,
                                                    .times = 1, .text = i % 2 == 0 ? "-30" : "-40"});
        PowerMeterReader reader(b.t.gpib, b.t.clock, b.t.prompter);
        EXPECT_FALSE(reader.Read(3, 4));
        const std::vector<std::string> prompts = b.t.promptTexts();
        // The settling message after each unstable try from the fourth, then the end.
        const std::string unstable =
            "Notification: Unable to get a stable reading from the Power Meter after5 tries. Please Check test setup.";
        EXPECT_EQ(std::count(prompts.begin(), prompts.end(), unstable), PowerMeterReader::kSettlingTriesLimit - 4);
        ASSERT_FALSE(prompts.empty());
        EXPECT_EQ(prompts.back(), "Notification: The power meter's reading did not settle in 10 tries. Check the test "
                                  "setup; the run is stopped.");
    }
}

TEST(ReportLines, FollowTheTableColumns)
{
    EXPECT_EQ(sourcecal::VerificationLine("425", "-20", -20.012, -0.012, "."), "425     -20       -20.012    -0.012");
    EXPECT_EQ(sourcecal::AcquisitionLine("1000", -15, -15.4321, -0.4321, ","), "1000    -15       -15,432    -0,432");
    EXPECT_EQ(sourcecal::ReportHeader(2, kRfOutOnly, true).substr(0, 43), "RF Source 2, RF OUT ONLY Port Test Results\r");
}

}  // namespace
