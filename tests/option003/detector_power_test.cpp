#include "option003/detector_power.h"
#include "opt003_bench.h"
#include "platform/text.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using testing_support::Opt003Bench;

struct DetectorCase {
    const char* name;
    std::size_t test;
    const char* prefix;
    std::size_t points;
};

class DetectorTests : public testing::TestWithParam<DetectorCase> {};

TEST_P(DetectorTests, HealthyLoopbackPassesEveryPoint)
{
    Opt003Bench b;
    b.run({1, GetParam().test});
    EXPECT_TRUE(b.bench.rejected().empty());
    EXPECT_TRUE(b.failingLines().empty()) << testing::PrintToString(b.failingLines());
    const std::vector<std::string> lines = b.measurementLines();
    ASSERT_EQ(lines.size(), 9 + GetParam().points);
    EXPECT_EQ(lines[9].rfind(GetParam().prefix, 0), 0u) << lines[9];
    EXPECT_EQ(b.testSetWrites().back(), "pl13:stat:rfio:rfs:dest s1_srcout");
}

TEST_P(DetectorTests, DetectorOffsetOnModulatedSignalsFailsEveryPoint)
{
    Opt003Bench healthy;
    healthy.run({1, GetParam().test});
    Opt003Bench b;
    b.bench.bench.signalModel().truth().detectorFaultDb = 0.5;
    b.run({1, GetParam().test});
    EXPECT_TRUE(b.bench.rejected().empty());
    // The path loss is measured with the modulator off: only the detector points fail.
    const std::vector<std::string> failing = b.failingLines();
    ASSERT_EQ(failing.size(), GetParam().points);
    const std::vector<std::string> lines = healthy.measurementLines();
    ASSERT_EQ(lines.size(), 9 + failing.size());
    const auto result = [](const std::string& line) {
        return platform::parseDecimal(platform::trim(line.substr(55, 10))).value_or(0);
    };
    for (std::size_t i = 0; i < failing.size(); ++i) {
        EXPECT_EQ(failing[i].rfind(GetParam().prefix, 0), 0u) << failing[i];
        // The detector's step reads 0.5 dB more than the meter's: the result moves by that much,
        // with its sign, from what the same bench reads without the fault.
        EXPECT_NEAR(result(failing[i]) - result(lines[9 + i]), 0.5, 0.05) << failing[i] << "\n" << lines[9 + i];
    }
}

// With the factory features on, a point whose source had to be held at -13 dBm is marked; the
// others are not. Without the path-loss factors every wanted level above -13 dBm is held.
TEST_P(DetectorTests, PointsHeldAtMinus13AreMarkedForTheFactory)
{
    Opt003Bench b;
    b.factoryFeatures = true;
    b.run({GetParam().test});
    const std::vector<std::string> lines = b.measurementLines();
    ASSERT_EQ(lines.size(), GetParam().points);
    for (const std::string& line : lines) {
        const bool held = line.find(", -32 dBm") == std::string::npos && line.find(", -30 dBm") == std::string::npos;
        EXPECT_EQ(line.back() == '*', held) << line;
    }
}

TEST_P(DetectorTests, WithoutThePathLossFactorsTheDetectorIsOverdriven)
{
    Opt003Bench b;
    b.run({GetParam().test});
    EXPECT_TRUE(b.bench.rejected().empty());
    EXPECT_EQ(b.failingLines().size(), GetParam().points);
}

TEST_P(DetectorTests, StaleDetectorCalibrationFailsUntilTheCalibrationsRun)
{
    sim::T530Config config = testing_support::opt003TestSet();
    config.omniloop.dapCalibrated = false;
    {
        Opt003Bench stale(config);
        stale.run({1, GetParam().test});
        EXPECT_EQ(stale.failingLines().size(), GetParam().points);
    }
    Opt003Bench calibrated(config);
    calibrated.run({0, 1, GetParam().test});
    EXPECT_TRUE(calibrated.bench.rejected().empty());
    EXPECT_TRUE(calibrated.failingLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Option003, DetectorTests,
                         testing::Values(DetectorCase{"Fast", 3, "Fast Det Power, ", 27},
                                         DetectorCase{"Slow", 2, "Slow Det Power, ", 27}),
                         [](const testing::TestParamInfo<DetectorCase>& param) { return std::string(param.param.name); });

TEST(DetectorPower, AttenuatorSectionOnlyAboveMinus9AndFastSettings)
{
    Opt003Bench b;
    b.run({1, 3});
    const std::vector<std::string> writes = b.testSetWrites();
    const auto count = [&writes](const std::string& command) { return std::count(writes.begin(), writes.end(), command); };
    // Nine frequencies at -5 dBm take the section; -10 and -30 dBm do not.
    EXPECT_EQ(count("pl13:latc:atten1:sec_b 5"), 9);
    EXPECT_EQ(count("pl13:latc:atten1:sec_b 0"), 9);
    EXPECT_EQ(count("set:dap:spec 104"), 27);
    EXPECT_EQ(count("set:dap:spec 105"), 27);
    EXPECT_EQ(count("call:cell:rcon f1r1"), 1);
}

TEST(DetectorPower, SlowNameKeepsThePointAndFastShowsTheSeparator)
{
    Opt003Bench b;
    b.context.decimalSeparator = ",";
    b.run({1, 2});
    bool found = false;
    for (const std::string& line : b.measurementLines())
        found = found || line.rfind("Slow Det Power, 450 MHz, -6.5 dBm", 0) == 0;
    EXPECT_TRUE(found);
    b.run({1, 3});
    const std::vector<std::string> lines = b.measurementLines();
    EXPECT_EQ(lines[9].substr(45, 10), "-0,25     ");
}

}  // namespace

namespace {

// A table's fields go into the commands as written, blanks and all (the test set takes them); they
// are judged and computed with by their numbers.
TEST(DetectorPower, TableFieldsAreSentAsWritten)
{
    Opt003Bench b;
    testing_support::TempFolder program;
    std::filesystem::copy(testing_support::runtimeDataFolder() / "Scripts", program.path() / "Scripts");
    program.write("Scripts/opt003fdpower.csv", "Fast Detector Power Accuracy,,,\r\n 450 , -10 ,-0.25,0.25\r\n");
    b.context.programFolder = program.path();
    b.run({1, 3});
    const std::vector<std::string> writes = b.testSetWrites();
    EXPECT_NE(std::find(writes.begin(), writes.end(), "rfan:man:upl:freq  450  mhz"), writes.end());
    EXPECT_NE(std::find(writes.begin(), writes.end(), "rfan:man:pow:dig2000  -10  dbm"), writes.end());
    ASSERT_EQ(b.failingLines().size(), 0u) << testing::PrintToString(b.failingLines());
    EXPECT_EQ(b.measurementLines().back().rfind("Fast Det Power,  450  MHz,  -10  dBm", 0), 0u) << b.measurementLines().back();
    EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
}

}  // namespace
