#include "case_name.h"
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
    explicit UncalibratedBench(int configuration) : testSet(&addUncalibratedBench(configuration))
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
    EXPECT_NEAR(file.rows[rows - 1][2], std::round(file.rows[rows - 2][2] * 1.054 * 1000) / 1000, 1e-9);
    EXPECT_EQ(file.rows[5][1], file.rows[5][6]);  // both 0 dB columns take the first pass
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

INSTANTIATE_TEST_SUITE_P(
    SourcesAndPorts, FullCalibration,
    testing::Values(SourcePort{"Config1Source1InOut", 1, 1, kRfInOut}, SourcePort{"Config2Source2InOut", 2, 2, kRfInOut},
                    SourcePort{"Config3Source1OutOnly", 3, 1, kRfOutOnly},
                    SourcePort{"Config4Source1InOut", 4, 1, kRfInOut}, SourcePort{"Config4Source2OutOnly", 4, 2, kRfOutOnly}),
    testing_support::CaseName());

TEST(CalibrationRun, BusTrafficFollowsThePartsSequence)
{
    UncalibratedBench b(4);
    b.calibrate(1, kRfInOut);
    std::vector<std::string> sent;
    for (const sim::BusEvent& e : b.t.bench.transcript().events()) {
        const std::string text = platform::withoutLineFeed(e.text);
        if (e.kind == sim::BusEvent::Kind::Write && text != "*cls" && text != "syst:err?")
            sent.push_back((e.resource == kPowerMeterAddress ? "PM " : "TS ") + text);
    }
    const std::vector<std::string> opening = {
        "TS *rst", "PM *rst", "TS syst:corr:stat off", "TS pl13:stat:rfio:rfs:dest s1s2_rfinout",
        "TS pl13:stat:rfs1:lev:sysl:cal off", "TS pl13:stat:rfs1:digm:iqm off", "TS pl13:stat:rfs1:lev:rf on",
        "TS pl13:stat:rfs2:lev:rf off", "TS pl13:stat:rfs1:lev:mode norm",
        // The first acquisition point, at the third calibration frequency.
        "TS pl13:stat:rfs1:lev:norm:ampl -20", "PM freq 400 mhz", "TS pl13:stat:rfs1:freq 400000000",
        "TS pl13:stat:rfs1:lev:norm:att?", "PM trig", "PM conf1", "PM init1:imm", "PM *CLS", "PM *opc", "PM *opc?",
        "PM fetc?"};
    ASSERT_GE(sent.size(), opening.size());
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + static_cast<long>(opening.size())), opening);
    // The fixed pauses: 100 ms before each acquisition trigger, 200 ms (500 ms at -50 dBm) in the
    // verification, 250 ms between the meter's completion polls.
    const std::vector<std::int64_t>& waits = b.t.clock.waits();
    EXPECT_EQ(waits.front(), 100);
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 100), 2 * static_cast<long>(b.frequencies.last() - 3));
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 500), 7 + 7 * 2);  // -50 dBm, and the settling checks
    // Generation: the row limit, a new transaction, every cell, the end.
    const auto rowLimit = std::find(sent.begin(), sent.end(), "TS pl13:cal:file:max:row 'rfsrc1_level_sys_loss'," +
                                                                  std::to_string(b.frequencies.last() - 1));
    ASSERT_NE(rowLimit, sent.end());
    EXPECT_EQ(*(rowLimit + 1), "TS pl13:cal:end");
    EXPECT_EQ(*(rowLimit + 2), "TS pl13:cal:beg");
    EXPECT_EQ(*(rowLimit + 3), "TS pl13:cal:data 'rfsrc1_level_sys_loss',0,0,300000000");
    EXPECT_EQ(*(rowLimit + 4), "TS pl13:cal:data 'rfsrc1_level_sys_loss',0,1,0.01");
    EXPECT_EQ(b.dataWrites().size(), b.frequencies.last() * 13);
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
                // The message names the instrument identified last (Check's), as every cmd and Query does.
                RunOutcome::Stopped, "Encountered an error while making a reading with the test set", false, false},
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

TEST(CalibrationRun, SourceDriftingDuringTheRunFailsWithThePartsText)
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

TEST(ReportLines, FollowTheTableColumns)
{
    EXPECT_EQ(sourcecal::VerificationLine("425", "-20", -20.012, -0.012, "."), "425     -20       -20.012    -0.012");
    EXPECT_EQ(sourcecal::AcquisitionLine("1000", -15, -15.4321, -0.4321, ","), "1000    -15       -15,432    -0,432");
    EXPECT_EQ(sourcecal::ReportHeader(2, kRfOutOnly, true).substr(0, 43), "RF Source 2, RF OUT ONLY Port Test Results\r");
}

}  // namespace
