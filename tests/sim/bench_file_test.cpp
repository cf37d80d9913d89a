/*
 * Builds simulated benches from INI text and checks that each setting reaches the object it
 * belongs to. A helper parses the text under a fixed file name and hands it to the bench builder
 * with a manual clock. The later part feeds in faulty texts and checks that the error names the
 * file, the line and the problem.
 */
#include "case_name.h"
#include "platform/manual_clock.h"
#include "sim/bench_file.h"
#include "sim/t530.h"

#include <gtest/gtest.h>

namespace {

using platform::IniError;
using platform::IniFile;

// The second argument of parse is only a label here, no file is read; it is the name that error
// messages must begin with.
std::unique_ptr<sim::SimBench> build(const std::string& text, platform::Clock& clock)
{
    return sim::buildBench(IniFile::parse(text, "bench.ini"), clock);
}

const std::string kT530 =
    "[GPIB0::14::INSTR]\n"
    "Type = T530\n"
    "Identity = Vantor Instruments,T5300A,US1,A.10.60\n"
    "HardwareIndex = 7\n"
    "CalFile = rfsrc1_level_sys_loss\n"
    "CalFile = ri_aux_out_cable\n"
    "TestApplication = K3101A, A.10.60, GSM Mobile Test\n"
    "TestApplication = K3103B, A.07.20, CDMA 2000 Mobile Test\n"
    "Active = K3103B\n";

TEST(BenchFile, BuildsInstrumentsInFileOrderWithTheirState)
{
    platform::ManualClock clock;
    const auto bench = build("[GPIB0::20::INSTR]\nType = PowerMeter\nIdentity = PM\n" + kT530, clock);
    // The order is that of the file, not of the addresses: 20 was written first and comes before
    // 14.
    EXPECT_EQ(bench->presentResources(), (std::vector<std::string>{"GPIB0::20::INSTR", "GPIB0::14::INSTR"}));
    const auto* testSet = dynamic_cast<const sim::T530*>(bench->find("GPIB0::14::INSTR"));
    ASSERT_NE(testSet, nullptr);
    EXPECT_EQ(testSet->config().hardwareIndex, 7);
    // A repeated CalFile key adds to the list instead of replacing the earlier value.
    EXPECT_EQ(testSet->config().calibrationFiles, (std::vector<std::string>{"rfsrc1_level_sys_loss", "ri_aux_out_cable"}));
    EXPECT_EQ(testSet->calibrationFiles().active("ri_aux_out_cable").rows.size(), 10u);
    // Active names the model K3103B, which leads to the second TestApplication line and its
    // description.
    EXPECT_EQ(testSet->activeTestApplication().name, "CDMA 2000 Mobile Test");
}

TEST(BenchFile, FaultLinesSwitchFaultsOn)
{
    platform::ManualClock clock;
    // The first fault waits for the second *CLS, the other one works from the first *idn?. The
    // commands are sent in lower case, so matching ignores case.
    const auto bench = build("[GPIB0::20::INSTR]\nType = Generic\nIdentity = X\n"
                             "Fault = kind=gone; on=*CLS; nth=2\nFault = kind=no-reply; on=*idn?\n",
                             clock);
    EXPECT_EQ(bench->write("GPIB0::20::INSTR", "*cls\n", 2000), visa::VI_SUCCESS);
    std::string reply;
    bench->write("GPIB0::20::INSTR", "*idn?\n", 2000);
    // The query was taken but no reply comes, so the read ends in a time-out.
    EXPECT_EQ(bench->read("GPIB0::20::INSTR", &reply, 2000), visa::VI_ERROR_TMO);
    // This is the second *cls: the first succeeded above, and now the instrument is gone, so
    // nothing listens and the resource list is empty.
    EXPECT_EQ(bench->write("GPIB0::20::INSTR", "*cls\n", 2000), visa::VI_ERROR_NLISTENERS);
    EXPECT_TRUE(bench->presentResources().empty());
}

TEST(BenchFile, BenchSettingsReachTheModel)
{
    platform::ManualClock clock;
    const auto bench = build("[Bench]\nSeed = 9\nTimeScale = 0.1\nTranscriptLimit = 3\nSensor = generator\n"
                             "SensorCableLoss = 0.25\nDeadAttenuatorColumn = 4\n" + kT530, clock);
    EXPECT_EQ(bench->options().seed, 9u);
    EXPECT_DOUBLE_EQ(bench->options().timeScale, 0.1);
    EXPECT_EQ(bench->signalModel().sensorConnection(), sim::SensorConnection::Generator);
    // Asked at 1 GHz, the frequency at which the cable loss is stated, so the figure from the file
    // comes back unscaled.
    EXPECT_DOUBLE_EQ(bench->signalModel().sensorCableLoss(1e9), 0.25);
    EXPECT_EQ(bench->signalModel().truth().deadAttenuatorColumn, 4);
    for (int i = 0; i < 10; ++i)
        bench->write("GPIB0::14::INSTR", "*cls\n", 2000);
    // Ten commands were written, but the transcript keeps no more than its limit of 3 events.
    EXPECT_EQ(bench->transcript().events().size(), 3u);
    // A reboot of 90 s takes 9 s at a tenth of the time.
    bench->write("GPIB0::14::INSTR", "pl13:inst:reboot\n", 2000);
    clock.advance(9000);
    EXPECT_FALSE(bench->presentResources().empty());
}

TEST(BenchFile, Option003AndBurstSwitchesReachTheTestSet)
{
    platform::ManualClock clock;
    // The [Bench] keys must come before kT530, while the keys added after it continue the test
    // set's own section.
    const auto bench = build("[Bench]\nLoopbackFault = -3\nDetectorFault = 0.4\n" + kT530 +
                                 "IqCalResult = 2\nDapCalibrated = no\nInvalidCalFile = ri_aux_out_cable\n"
                                 "FaultyCalFile = vect_out_vblo_cal1\nIntegrityFault = PFER 5\nEvmFault = 2.5\n"
                                 "QualityFault = Noise 3\nQualityFault = WcdmaIntegrity 0.05\n",
                             clock);
    EXPECT_DOUBLE_EQ(bench->signalModel().truth().loopbackFaultDb, -3);
    EXPECT_DOUBLE_EQ(bench->signalModel().truth().detectorFaultDb, 0.4);
    const auto* testSet = dynamic_cast<const sim::T530*>(bench->find("GPIB0::14::INSTR"));
    ASSERT_NE(testSet, nullptr);
    EXPECT_EQ(testSet->config().omniloop.iqCalResult, 2);
    EXPECT_FALSE(testSet->config().omniloop.dapCalibrated);
    EXPECT_FALSE(testSet->calibrationFiles().stored("ri_aux_out_cable").valid);
    EXPECT_EQ(testSet->config().burstQuality.integrityFaults.at("PFER"), 5);
    EXPECT_DOUBLE_EQ(testSet->config().burstQuality.evmFaultPercent, 2.5);
    // Repeated QualityFault lines are gathered in a map from quantity to amount, so two lines give
    // two entries.
    EXPECT_EQ(testSet->config().omniloop.qualityFaults,
              (std::map<std::string, double>{{"Noise", 3}, {"WcdmaIntegrity", 0.05}}));
    std::string reply;
    // The fault is checked through the instrument's own query, the way a program would meet it.
    // The file is not among the CalFile lines, yet the query still answers for it.
    bench->write("GPIB0::14::INSTR", "pl13:cal:data:stat? 'vect_out_vblo_cal1'\n", 2000);
    bench->read("GPIB0::14::INSTR", &reply, 2000);
    EXPECT_EQ(reply, "INVALID_DATA\n");
}

struct BadBench {
    const char* name;
    std::string text;
    // Counted from 1 within the text of the row.
    int line;
    const char* problem;
};

class BenchFileMistake : public testing::TestWithParam<BadBench> {};

TEST_P(BenchFileMistake, NamesTheFileAndLine)
{
    platform::ManualClock clock;
    try {
        build(GetParam().text, clock);
        // FAIL records the failure and returns from the test; it is reached only if the build
        // threw nothing.
        FAIL() << "no error";
    } catch (const IniError& error) {
        EXPECT_EQ(error.line(), GetParam().line) << error.what();
        EXPECT_NE(std::string(error.what()).find(GetParam().problem), std::string::npos) << error.what();
        // rfind with start 0 can match only at the beginning, so a result of 0 means the message
        // starts with the file name.
        EXPECT_EQ(std::string(error.what()).rfind("bench.ini", 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, BenchFileMistake,
    testing::Values(
        BadBench{"UnknownType", "[GPIB0::1::INSTR]\nType = Oscilloscope\nIdentity = X\n", 2, "Type must be"},
        BadBench{"MissingIdentity", "[GPIB0::1::INSTR]\nType = PowerMeter\n", 1, "Identity is missing"},
        BadBench{"MisspeltKey", "[GPIB0::1::INSTR]\nType = PowerMeter\nIdentty = X\n", 3, "unknown key"},
        BadBench{"NotANumber", kT530 + "FirmwareLevel = nine\n", 10, "whole number"},
        BadBench{"BadApplication", kT530 + "TestApplication = K3104A\n", 10, "model, revision, name"},
        BadBench{"ActiveNotInstalled", kT530 + "Active = K3109A\n", 1, "not among"},
        BadBench{"UnknownFault", "[GPIB0::1::INSTR]\nType = Generic\nIdentity = X\nFault = kind=smoke\n", 4,
                 "Fault kind must be"},
        BadBench{"FaultOnAnUnknownCommand", "[GPIB0::1::INSTR]\nType = Generic\nIdentity = X\nFault = kind=gone; on=FREQ\n",
                 4, "no command \"FREQ\""},
        BadBench{"FaultWithoutKind", "[GPIB0::1::INSTR]\nType = Generic\nIdentity = X\nFault = on=*cls\n", 4,
                 "needs its kind"},
        BadBench{"UnknownBenchKey", "[Bench]\nSeeds = 4\n", 2, "unknown key"},
        BadBench{"UnknownSensorWiring", "[Bench]\nSensor = port 3\n", 2, "Sensor must be"},
        BadBench{"UnknownQuality", kT530 + "QualityFault = Loudness 3\n", 10, "QualityFault must be a quantity"},
        BadBench{"QualityWithoutAmount", kT530 + "QualityFault = Noise\n", 10, "QualityFault must be a quantity"},
        BadBench{"UnknownLevelLossData", kT530 + "LevelLossData = measured\n", 10, "factory or generic"},
        BadBench{"TwoAtOneAddress", "[GPIB0::1::INSTR]\nType=Generic\nIdentity=X\n[GPIB0::1::INSTR]\nType=Generic\nIdentity=Y\n",
                 4, "second instrument"},
        BadBench{"LineWithoutEquals", "[GPIB0::1::INSTR]\nType Generic\n", 2, "key = value"}),
    testing_support::CaseName());

}  // namespace
