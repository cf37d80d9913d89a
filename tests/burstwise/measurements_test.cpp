#include "burstwise/bands.h"
#include "burstwise/meas_judging.h"
#include "burstwise/measurements.h"
#include "burstwise/power_meas.h"
#include "burstwise_bench.h"
#include "platform/program_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace burstwise;
using testing_support::BurstwiseBench;
using testing_support::kPgsm;

TEST(BurstwiseJudging, WorstValuesAndPassFailTexts)
{
    EXPECT_DOUBLE_EQ(LargestBySize({3, -5, 5, 1}, 4), -5);  // the earlier of equal sizes
    EXPECT_DOUBLE_EQ(LargestBySize({3, -5, 9, 1}, 1), 3);   // one configuration: its own value
    EXPECT_DOUBLE_EQ(Largest({0.2, 0.4, 0.1, 0}, 4), 0.4);
    EXPECT_DOUBLE_EQ(Smallest({40, 38, 45, 0}, 3), 38);
    EXPECT_DOUBLE_EQ(BurstFlatness({1, 1, 1, 1}, {1, 1, 1, 1}, 4), 0);
    EXPECT_DOUBLE_EQ(BurstFlatness({1, 0.9, 1, 1}, {1, -0.5, 1, 1}, 4), 1.5);
    EXPECT_EQ(WorstIntegrity({0, 0, 0, 0}, 4), 0);
    EXPECT_EQ(WorstIntegrity({0, 25, 11, 0}, 4), 11);  // the smallest nonzero, wherever it stands
    EXPECT_EQ(WorstIntegrity({6, 0, 0, 0}, 4), 6);
    EXPECT_EQ(WorstIntegrity({0, 6, 0, 0}, 1), 0);
    struct Case {
        int integrity;
        double value;
        const char* text;
    };
    const Case cases[] = {{0, -20, "Pass"}, {0, 20, "Pass"}, {0, 20.001, "Fail"}, {0, -20.001, "Fail"}, {11, 0, "Fail (11)"}};
    for (const Case& c : cases)
        EXPECT_EQ(PassFailText(c.integrity, c.value, -20, 20), c.text) << c.value;
    EXPECT_EQ(OriginOffsetPassFailText(40, 35), "Pass");
    EXPECT_EQ(OriginOffsetPassFailText(35, 35), "Pass");
    EXPECT_EQ(OriginOffsetPassFailText(30, 35), "Fail");
    // A configuration that gave no reading makes the worst value no reading, wherever it stands,
    // and no reading passes no rule.
    EXPECT_TRUE(IsNoReading(LargestBySize({3, kNoReading, 5, 1}, 4)));
    EXPECT_TRUE(IsNoReading(Largest({0.2, 0.4, kNoReading, 0}, 4)));
    EXPECT_TRUE(IsNoReading(Smallest({40, kNoReading, 45, 0}, 4)));
    EXPECT_TRUE(IsNoReading(BurstFlatness({1, 1, 1, 1}, {1, 1, 1, kNoReading}, 4)));
    EXPECT_DOUBLE_EQ(LargestBySize({3, kNoReading}, 1), 3);  // beyond the configurations: not looked at
    EXPECT_EQ(PassFailText(0, kNoReading, -20, 20), "Fail");
    EXPECT_EQ(OriginOffsetPassFailText(kNoReading, 35), "Fail");
    for (const char* reply : {"nan", "-nan", "inf", "1e999", "9.91E+37", "-9.91E+37", ""})
        EXPECT_TRUE(IsNoReading(ResultValue(reply))) << reply;
    EXPECT_DOUBLE_EQ(ResultValue(" -12.5,0"), -12.5);
    EXPECT_EQ(CommandNumber(-10), "-10.000");
    EXPECT_EQ(CommandNumber(0.5), "0.500");
}

TEST(BurstwiseSourceSetup, ThresholdsAroundTheAttenuatorStepAndTheCwPowers)
{
    BurstwiseBench b;
    b.prepareSource1(kPgsm);
    // The attenuator reads 10 dB from -21 dBm and 20 dB from -31 dBm.
    EXPECT_DOUBLE_EQ(b.levels.mainPower, -21);
    EXPECT_DOUBLE_EQ(b.levels.offset1Power, 9);
    EXPECT_DOUBLE_EQ(b.levels.offset2Power, 10);
    EXPECT_EQ(b.view.mainPower, "-21.000");
    EXPECT_EQ(b.view.offsets, "9.000 10.000");
    EXPECT_EQ(b.view.statuses.back(), "Finding power thresholds for PGSM");
    // The CW powers are what reaches the analyzer through the loopback's hidden gain.
    const auto& truth = b.t.bench.signalModel().truth();
    const double gain = truth.loopbackGain(943e6);
    EXPECT_NEAR(b.levels.src1MainPower, -21 + gain, 0.2);
    EXPECT_NEAR(b.levels.src1Offset1CWPower - b.levels.src1MainPower, -9, 0.2);
    EXPECT_NEAR(b.levels.src1Offset2CWPower - b.levels.src1MainPower, -10, 0.5);
    // Source 2 through its own switch into the loopback, never source 1 again.
    EXPECT_FALSE(b.setup.measureSource2CWPower(kPgsm));
    EXPECT_NEAR(b.levels.src2MainPower, -21 + gain + truth.source2LoopbackOffsetDb(), 0.1);
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

TEST(BurstwiseSourceSetup, EveryBandSetsUpItsTwoSources)
{
    for (std::size_t band = 0; band < kBands.size(); ++band) {
        SCOPED_TRACE(kBands[band].option);
        BurstwiseBench b;
        b.prepareSource1(static_cast<int>(band));
        EXPECT_FALSE(b.setup.measureSource2CWPower(static_cast<int>(band)));
        EXPECT_FALSE(b.setup.initialiseSource(kSource2, static_cast<int>(band)));
        EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
    }
}

TEST(BurstwiseSourceSetup, ASearchThatNeverFindsTheStepEndsWithAnError)
{
    BurstwiseBench b;
    b.t.bench.setFault(testing_support::kTestSetAddress,
                       {.kind = sim::FaultKind::GivenReply, .header = "PL13:STAT:RFS1:LEV:NORM:ATT?", .text = "0.00"});
    ASSERT_FALSE(b.setup.initialiseSource(kSource1, kPgsm));
    EXPECT_TRUE(b.setup.findPowerThresholds(kPgsm));
    EXPECT_EQ(b.view.mainPower, "");
    EXPECT_GE(b.levels.mainPower, SourceSetup::kLowestSearchLevelDbm - 1);
    EXPECT_TRUE(b.t.rejected().empty());
}

// Runs every source 1 measurement of the four configurations, as the test window does.
struct Source1Results {
    clsPFERMeas pfer;
    clsPVTMeas pvt;
    clsModAcc modAcc;
    clsGmskPower gmsk;
    clsEpskPower epsk;
    bool error = false;

    explicit Source1Results(BurstwiseBench& b)
        : pfer(b.visaSession, b.settings), pvt(b.visaSession, b.settings), modAcc(b.visaSession, b.settings),
          gmsk(b.visaSession, b.settings), epsk(b.visaSession, b.settings)
    {
        b.prepareSource1(kPgsm);
        pfer.initMeas(4);
        pvt.initMeas(4);
        modAcc.initMeas(4);
        gmsk.initMeas(4, b.levels.src1MainPower, b.levels.src1Offset1CWPower, b.levels.src1Offset2CWPower);
        epsk.initMeas(4, b.levels.src1MainPower, b.levels.src1Offset1CWPower, b.levels.src1Offset2CWPower);
        for (int config = 0; config < 4 && !error; ++config) {
            error = b.setup.setupConfiguration(config, kPgsm);
            error = error || gmsk.runMeas(b.vi, config, kSource1) || pfer.runMeas(b.vi, config, kSource1) ||
                    pvt.runMeas(b.vi, config, kSource1) || epsk.runMeas(b.vi, config, kSource1) ||
                    modAcc.runMeas(b.vi, config);
        }
    }

    std::vector<std::string> texts() const
    {
        return {pfer.getFreqErrPassFailString(pfer.maxFreqError(), kPgsm),
                pfer.getRmsPhaseErrPassFailString(pfer.maxRmsPhaseError(), kPgsm),
                pfer.getPeakPhaseErrPassFailString(pfer.maxPeakPhaseError(), kPgsm),
                pvt.getBurstFlatnessPassFailString(pvt.worstBurstFlatness(), kPgsm),
                gmsk.getPowerErrPassFailString(gmsk.maxPowerErr()),
                epsk.getPowerErrPassFailString(epsk.maxPowerErr()),
                modAcc.getEpskFreqErrorPassFailString(modAcc.worstEpskFreqError(), kPgsm),
                modAcc.getRmsEvmPassFailString(modAcc.worstRmsEvm(), kPgsm),
                modAcc.getOriginOffsetPassFailString(modAcc.worstOriginOffset(), kPgsm)};
    }
};

TEST(BurstwiseMeasurements, HealthySource1PassesEveryMeasurement)
{
    BurstwiseBench b;
    Source1Results r(b);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.texts(), std::vector<std::string>(9, "Pass"));
    // The burst powers match the CW powers measured at the same levels: through the attenuator
    // step (configurations 2 and 3) only its small hidden error is left.
    EXPECT_LT(r.gmsk.maxPowerErr(), 0.5);
    EXPECT_GT(r.modAcc.worstOriginOffset(), 35);
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

TEST(BurstwiseMeasurements, FaultsFailTheMeasurementTheyTouch)
{
    struct Case {
        const char* name;
        void (*fault)(sim::BurstQualityConfig&);
        std::size_t failing;  // index into texts()
        const char* text;
    };
    const Case cases[] = {
        {"integrity", [](sim::BurstQualityConfig& q) { q.integrityFaults["PFER"] = 5; }, 0, "Fail (5)"},
        {"flatness", [](sim::BurstQualityConfig& q) { q.flatnessFaultDb = 1.6; }, 3, "Fail"},
        {"8PSK power", [](sim::BurstQualityConfig& q) { q.epskPowerFaultDb = 1.5; }, 5, "Fail"},
        {"EVM", [](sim::BurstQualityConfig& q) { q.evmFaultPercent = 3; }, 7, "Fail"},
        {"origin offset", [](sim::BurstQualityConfig& q) { q.originOffsetFaultDb = 15; }, 8, "Fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::T530Config config = testing_support::burstwiseTestSet();
        c.fault(config.burstQuality);
        BurstwiseBench b(config);
        Source1Results r(b);
        EXPECT_FALSE(r.error);
        std::vector<std::string> expected(9, "Pass");
        expected[c.failing] = c.text;
        if (c.failing == 0)  // the integrity fails every text of its measurement
            expected[1] = expected[2] = c.text;
        EXPECT_EQ(r.texts(), expected);
        EXPECT_TRUE(b.t.rejected().empty());
    }
}

// A fetched result that is no reading (not finite, or the test set's not-a-number mark) in the
// second configuration fails its measurement instead of hiding behind the first's value; an
// integrity that is no reading fails the measurement as an error.
// A fetch that gets no answer, first or later in its measurement's cycle, is an error of that
// measurement: what was fetched before it is not taken for a result.
TEST(BurstwiseMeasurements, AFetchWithoutAnAnswerIsAnError)
{
    for (const char* query : {"FETCh:PFERror:FERRor:WORSt?", "FETCh:PFERror:RMS:MAXimum?", "FETCh:PVTime:MASK:LOWer?",
                              "FETCh:EMACcuracy:EVM:RMS?"}) {
        SCOPED_TRACE(query);
        BurstwiseBench b;
        b.t.bench.setFault(testing_support::kTestSetAddress, {.kind = sim::FaultKind::NoReply, .header = query, .times = 1});
        const Source1Results r(b);
        EXPECT_TRUE(r.error);
        EXPECT_TRUE(b.t.rejected().empty());
    }
}

TEST(BurstwiseMeasurements, NoReadingFailsItsMeasurement)
{
    struct Case {
        const char* query;
        const char* reply;
        std::size_t failing;  // index into texts()
        bool error;
    };
    const Case cases[] = {
        {"FETCh:PFERror:FERRor:WORSt?", "nan", 0, false},
        {"FETCh:PFERror:PEAK:MAXimum?", "-nan", 2, false},
        {"FETCh:PVTime:MASK:LOWER?", "inf", 3, false},
        {"FETCh:ETXPower:POWer?", "1e999", 5, false},  // the second burst power of a configuration is 8PSK's
        {"FETCh:EMACcuracy:EVM:RMS?", "9.91E+37", 7, false},
        {"FETCh:EMACcuracy:OOFFset?", "9.91E+37", 8, false},
        {"FETCh:PFERror:INTegrity?", "nan", 0, true},
        {"FETCh:EMACcuracy:INTegrity?", "9.91E+37", 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " " + c.reply);
        BurstwiseBench b;
        b.t.bench.setFault(testing_support::kTestSetAddress,
                           {.kind = sim::FaultKind::GivenReply, .header = c.query, .nth = 2, .times = 1, .text = c.reply});
        Source1Results r(b);
        EXPECT_EQ(r.error, c.error);
        if (!c.error) {
            std::vector<std::string> expected(9, "Pass");
            expected[c.failing] = "Fail";
            EXPECT_EQ(r.texts(), expected);
        }
        EXPECT_TRUE(b.t.rejected().empty());
    }
}

TEST(BurstwiseSourceSetup, ACwPowerThatIsNoReadingIsAnError)
{
    BurstwiseBench b;
    ASSERT_FALSE(b.setup.initialiseSource(kSource1, kPgsm));
    ASSERT_FALSE(b.setup.findPowerThresholds(kPgsm));
    b.t.bench.setFault(testing_support::kTestSetAddress,
                       {.kind = sim::FaultKind::GivenReply, .header = "FETCh:TXPower:POWer?", .text = "9.91E+37"});
    EXPECT_TRUE(b.setup.measureSource1CWPowers());
    EXPECT_TRUE(b.t.rejected().empty());
}

// The options dialog changes the iterations between runs: a measurement made before the change
// sends the new count.
TEST(BurstwiseMeasurements, IterationsAreReadWhenTheMeasurementRuns)
{
    BurstwiseBench b;
    b.prepareSource1(kPgsm);
    clsPFERMeas pfer(b.visaSession, b.settings);
    clsEpskPower epsk(b.visaSession, b.settings);
    pfer.initMeas(4);
    epsk.initMeas(4, b.levels.src1MainPower, b.levels.src1Offset1CWPower, b.levels.src1Offset2CWPower);
    b.settings.measIterations = 20;
    ASSERT_FALSE(b.setup.setupConfiguration(0, kPgsm));
    ASSERT_FALSE(pfer.runMeas(b.vi, 0, kSource1));
    ASSERT_FALSE(epsk.runMeas(b.vi, 0, kSource1));
    const std::vector<std::string> writes = b.t.writes(testing_support::kTestSetAddress);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "SETup:PFERror:COUNt:NUMBer 20"), 1);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "SETup:ETXPower:COUNt:NUMBer 20"), 1);
}

// A lost sync is repeated on the second source only: on the first it is a failure to report.
TEST(BurstwiseMeasurements, Source1DoesNotRepeatALostSync)
{
    BurstwiseBench b;
    b.prepareSource1(kPgsm);
    b.t.bench.setFault(testing_support::kTestSetAddress,
                       {.kind = sim::FaultKind::GivenReply, .header = "FETCh:PFERror:INTegrity?", .times = 1, .text = "11"});
    b.t.bench.transcript().clear();
    clsPFERMeas pfer(b.visaSession, b.settings);
    pfer.initMeas(1);
    ASSERT_FALSE(pfer.runMeas(b.vi, 0, kSource1));
    const std::vector<std::string> writes = b.t.writes(testing_support::kTestSetAddress);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "INIT:PFER:ON"), 1);
    EXPECT_EQ(pfer.getFreqErrPassFailString(pfer.maxFreqError(), kPgsm), "Fail (11)");
}

TEST(BurstwiseMeasurements, Source2RepeatsALostSyncAndPasses)
{
    BurstwiseBench b;
    b.prepareSource1(kPgsm);
    ASSERT_FALSE(b.setup.measureSource2CWPower(kPgsm));
    ASSERT_FALSE(b.setup.initialiseSource(kSource2, kPgsm));
    clsPFERMeas pfer(b.visaSession, b.settings);
    clsPVTMeas pvt(b.visaSession, b.settings);
    clsGmskPower gmsk(b.visaSession, b.settings);
    pfer.initMeas(1);
    pvt.initMeas(1);
    gmsk.initMeas(1, b.levels.src2MainPower, b.levels.src1Offset1CWPower, b.levels.src1Offset2CWPower);
    // Often enough that a lost sync on the second source is certain to come up.
    for (int round = 0; round < 40; ++round) {
        ASSERT_FALSE(pfer.runMeas(b.vi, 0, kSource2));
        ASSERT_FALSE(pvt.runMeas(b.vi, 0, kSource2));
        ASSERT_FALSE(gmsk.runMeas(b.vi, 0, kSource2));
        EXPECT_EQ(pfer.worstIntegrity(), 0);
        EXPECT_EQ(pvt.worstIntegrity(), 0);  // its burst timing indicator counts as normal there
        EXPECT_EQ(gmsk.getPowerErrPassFailString(gmsk.maxPowerErr()), "Pass");
    }
    const std::vector<std::string> writes = b.t.writes(testing_support::kTestSetAddress);
    const auto starts = std::count(writes.begin(), writes.end(), "INIT:PFER:ON");
    EXPECT_GT(starts, 40);  // some runs were repeated
    EXPECT_TRUE(b.t.rejected().empty());
}

TEST(BurstwiseMeasurements, AnErrorSilencesTheRestOfTheSequence)
{
    BurstwiseBench b;
    b.prepareSource1(kPgsm);
    b.t.bench.setFault(testing_support::kTestSetAddress,
                       {.kind = sim::FaultKind::ErrorQueue, .header = "SETup:PFERror:CONTinuous", .times = 1});
    b.t.bench.transcript().clear();
    clsPFERMeas pfer(b.visaSession, b.settings);
    pfer.initMeas(4);
    EXPECT_TRUE(pfer.runMeas(b.vi, 0, kSource1));
    const std::vector<std::string> writes = b.t.writes(testing_support::kTestSetAddress);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "INIT:PFER:ON"), 0);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "INIT:PFER:OFF"), 0);
    // Nothing was measured, so nothing can pass.
    EXPECT_TRUE(IsNoReading(pfer.maxFreqError()));
    EXPECT_EQ(pfer.getFreqErrPassFailString(pfer.maxFreqError(), kPgsm), "Fail");
    EXPECT_FALSE(b.visaSession.sendWithStatusCheck(b.vi, false, "*cls"));
    b.t.bench.transcript().clear();
    EXPECT_TRUE(b.visaSession.sendWithStatusCheck(b.vi, true, "*cls"));
    EXPECT_TRUE(b.t.bench.transcript().events().empty());
    // Only an error queue that says 0 confirms a command.
    b.t.bench.setFault(testing_support::kTestSetAddress,
                       {.kind = sim::FaultKind::GivenReply, .header = "SYSTem:ERRor?", .times = 1, .text = "nan"});
    EXPECT_TRUE(b.visaSession.sendWithStatusCheck(b.vi, false, "*cls"));
}

TEST(BurstwiseMeasurements, AMeasurementThatNeverCompletesEndsAfterTheBound)
{
    BurstwiseBench b;
    b.prepareSource1(kPgsm);
    b.t.bench.setFault(testing_support::kTestSetAddress,
                       {.kind = sim::FaultKind::NeverCompletes, .header = "INITiate:PFERror"});
    clsPFERMeas pfer(b.visaSession, b.settings);
    pfer.initMeas(4);
    const std::int64_t start = b.t.clock.nowMs();
    EXPECT_TRUE(pfer.runMeas(b.vi, 0, kSource1));
    EXPECT_GE(b.t.clock.nowMs() - start, clsVisa::kCompletionLimitMs);
    EXPECT_LT(b.t.clock.nowMs() - start, clsVisa::kCompletionLimitMs + 1000);
    std::string result = "left over";
    EXPECT_TRUE(b.visaSession.getMeasurementResult(b.vi, "PFER", result));
    EXPECT_EQ(result, "");
}

// A poll that gets no answer is an error then: the measurement's results, ready or not, are not taken.
TEST(BurstwiseMeasurements, APollWithoutAnAnswerFailsTheMeasurementAtOnce)
{
    BurstwiseBench b;
    b.prepareSource1(kPgsm);
    b.t.bench.setFault(testing_support::kTestSetAddress, {.kind = sim::FaultKind::NoReply, .header = "INITiate:DONE?"});
    clsPFERMeas pfer(b.visaSession, b.settings);
    pfer.initMeas(4);
    const std::int64_t start = b.t.clock.nowMs();
    EXPECT_TRUE(pfer.runMeas(b.vi, 0, kSource1));
    EXPECT_LT(b.t.clock.nowMs() - start, clsVisa::kCompletionLimitMs);
    const std::vector<std::string> writes = b.t.writes(testing_support::kTestSetAddress);
    EXPECT_EQ(std::count_if(writes.begin(), writes.end(), [](const std::string& w) { return w.rfind("FETCh:PFER", 0) == 0; }),
              0);
}

// Quit while a measurement is polled: the program's end reaches the measurement at its next poll
// and it unwinds from there instead of asking on.
TEST(BurstwiseMeasurements, QuitDuringAPollEndsTheMeasurement)
{
    BurstwiseBench b;
    b.prepareSource1(kPgsm);
    clsModAcc modAcc(b.visaSession, b.settings);
    modAcc.initMeas(4);
    int pumps = 0;
    b.t.clock.onPump([&] {
        if (++pumps == 3)
            b.t.clock.requestEnd(0);
    });
    EXPECT_THROW(modAcc.runMeas(b.vi, 0), platform::ProgramEnd);
    EXPECT_EQ(pumps, 3);
}

}  // namespace
