#include "option003/download_ddc.h"
#include "option003/opt003_cals.h"
#include "opt003_bench.h"
#include "platform/program_end.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using option003::DownloadNeeded;
using option003::DownloadRule;
using testing_support::Opt003Bench;

TEST(DownloadRule, SerialNumberCodesAgainstTheirLimits)
{
    struct Case {
        const char* serial;
        DownloadRule rule;
    };
    const Case cases[] = {
        {"US41390123", DownloadRule::Download},   {"US41400123", DownloadRule::NoDownload},
        {"US44010123", DownloadRule::NoDownload}, {"GB41440001", DownloadRule::Download},
        {"GB41450001", DownloadRule::NoDownload}, {"KR41000001", DownloadRule::NoDownload},
        {"", DownloadRule::NoDownload},           {"xUS4100", DownloadRule::MalformedSerial},
        {"USAB120001", DownloadRule::MalformedSerial}, {"US41", DownloadRule::MalformedSerial},
        {"GB 4100001", DownloadRule::MalformedSerial},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadNeeded(c.serial), c.rule) << c.serial;
}

TEST(DownloadRule, StrWritesABlankBeforeNumbersThatAreNotNegative)
{
    EXPECT_EQ(option003::clsDownloadDDC_Setup::Str(0), " 0");
    EXPECT_EQ(option003::clsDownloadDDC_Setup::Str(3), " 3");
    EXPECT_EQ(option003::clsDownloadDDC_Setup::Str(1.5), " 1.5");
    EXPECT_EQ(option003::clsDownloadDDC_Setup::Str(0.5), " 0.5");
    EXPECT_EQ(option003::clsDownloadDDC_Setup::Str(-0.0087), "-0.0087");
}

sim::T530Config needsDownload()
{
    sim::T530Config config = testing_support::opt003TestSet();
    config.identity = "Vantor Instruments,T5300A,US41390123,A.10.60";
    config.omniloop.invalidCalFiles = {"ddc_iq_offset_cal", "ddc_gain_flatness_cal"};
    return config;
}

TEST(Download, WritesEveryListedFileWholeAndRestartsTheTestSet)
{
    Opt003Bench b(needsDownload());
    option003::clsDownloadDDC(b.context).CheckForDownload();
    EXPECT_TRUE(b.bench.rejected().empty());
    const auto& files = b.testSet->calibrationFiles();
    EXPECT_TRUE(files.stored("ddc_iq_offset_cal").valid);
    EXPECT_TRUE(files.stored("ddc_gain_flatness_cal").valid);
    // Every row gets the same values, lines 1 to columns - 1 of the data file.
    EXPECT_DOUBLE_EQ(files.stored("ddc_iq_offset_cal").rows[3][1], -0.0087);
    EXPECT_DOUBLE_EQ(files.stored("ddc_gain_flatness_cal").rows[8][2], 0.09);
    const std::vector<std::string> writes = b.testSetWrites();
    EXPECT_NE(std::find(writes.begin(), writes.end(), "PL13:CAL:DATA 'ddc_iq_offset_cal',  0,  1, -0.0087"), writes.end());
    EXPECT_EQ(std::count_if(writes.begin(), writes.end(), [](const std::string& w) { return w.rfind("PL13:CAL:DATA", 0) == 0; }),
              4 * 2 + 9 * 3);
    EXPECT_EQ(b.testSet->reboots(), 1);
    const std::vector<std::string> lines = b.measurementLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 65), std::string("ddc_iq_offset_cal") + std::string(28, ' ') + std::string(10, ' ') + "Success   ");
    EXPECT_EQ(b.handler.Meas(), 2);
    EXPECT_EQ(b.handler.Fail(), 0);
}

TEST(Download, FileTheTestSetRefusesIsUnsuccessfulAndTheNextIsStillWritten)
{
    sim::T530Config config = needsDownload();
    config.omniloop.faultyCalFiles = {"ddc_iq_offset_cal"};
    Opt003Bench b(config);
    option003::clsDownloadDDC(b.context).CheckForDownload();
    const std::vector<std::string> lines = b.measurementLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(55, 10), "Unsuccessf");
    EXPECT_EQ(lines[1].substr(55, 10), "Success   ");
    EXPECT_TRUE(b.failingLines().empty());
    EXPECT_EQ(b.testSet->reboots(), 1);
}

TEST(Download, NoDownloadForOtherSerialsAndAMessageForAMalformedOne)
{
    Opt003Bench b;
    option003::clsDownloadDDC(b.context).CheckForDownload();
    EXPECT_EQ(b.resultLines.lines().size(), 1u);
    b.bench.record.InstrSerial[instrument::kTestSet] = "USX1390123";
    option003::clsDownloadDDC(b.context).CheckForDownload();
    EXPECT_EQ(b.resultLines.lines().size(), 1u);
    ASSERT_EQ(b.bench.prompter.shown().size(), 1u);
    EXPECT_NE(b.bench.prompter.shown()[0].prompt.text.find("\"USX1390123\""), std::string::npos);
    EXPECT_EQ(b.testSet->reboots(), 0);
}

TEST(Download, MissingDataFileStopsTheDownloadWithItsName)
{
    testing_support::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "Scripts");
    std::filesystem::create_directories(folder.path() / "ModGenericData");
    std::filesystem::copy_file(testing_support::runtimeDataFolder() / "Scripts" / "downloadddc.csv",
                               folder.path() / "Scripts" / "downloadddc.csv");
    Opt003Bench b(needsDownload());
    b.context.programFolder = folder.path();
    option003::clsDownloadDDC(b.context).CheckForDownload();
    ASSERT_EQ(b.bench.prompter.shown().size(), 1u);
    EXPECT_NE(b.bench.prompter.shown()[0].prompt.text.find("ddc_iq_offset_cal.txt"), std::string::npos);
    EXPECT_EQ(b.testSet->reboots(), 0);
    EXPECT_EQ(b.measurementLines().size(), 1u);
    const std::vector<std::string> writes = b.testSetWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "PL13:CAL:BEG"), 0);
}

TEST(Calibrations, SourceOneAndTwoThenDetectorAndChannelPower)
{
    Opt003Bench b;
    int posted = 0;
    b.context.postResult = [&posted] { ++posted; };
    option003::clsOpt003Cals cals(b.context);
    cals.RunCals();
    EXPECT_FALSE(cals.Opt3_Quit());
    EXPECT_TRUE(b.bench.rejected().empty());
    const std::vector<std::string>& lines = b.resultLines.lines();
    const std::vector<std::string> expected{"",
                                            "",
                                            "IQ, Digital Average Power, and Channel Power Calibrations",
                                            "",
                                            "IQ calibration for RF Source 1 successful",
                                            "IQ calibration for RF Source 2 successful",
                                            "Digital Average Power calibration successful",
                                            "Channel Power calibration successful"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(posted, 5);
    EXPECT_EQ(b.testSet->reboots(), 1);
    EXPECT_EQ(b.handler.Meas(), 0);
}

TEST(Calibrations, WithoutSourceTwoThreeLinesAndFourResults)
{
    sim::T530Config config = testing_support::opt003TestSet();
    config.options = "003 Omniloop";
    Opt003Bench b(config);
    int posted = 0;
    b.context.postResult = [&posted] { ++posted; };
    option003::clsOpt003Cals(b.context).RunCals();
    EXPECT_EQ(b.resultLines.lines().size(), 1u + 3u + 3u);
    EXPECT_EQ(posted, 4);
    const std::vector<std::string> writes = b.testSetWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "cal:iq2?"), 0);
}

TEST(Calibrations, FailuresStopTheSequenceWithTheirMessage)
{
    struct Case {
        int iqResult;
        const char* faultyFile;
        const char* message;
    };
    const Case cases[] = {
        {1, "", "The IQ calibration for RF Source 1 was not successful. Test being stopped."},
        {0, "vect_out_vblo_cal1",
         "The IQ calibration of file 'vect_out_vblo_cal1' for RF Source 1 was not valid. Test being stopped."},
        {0, "vect_out_iq_cal2",
         "The IQ calibration of file 'vect_out_iq_cal2' for RF Source 2 was not valid. Test being stopped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        sim::T530Config config = testing_support::opt003TestSet();
        config.omniloop.iqCalResult = c.iqResult;
        if (*c.faultyFile != '\0')
            config.omniloop.faultyCalFiles = {c.faultyFile};
        Opt003Bench b(config);
        option003::clsOpt003Cals cals(b.context);
        b.context.postResult = [] {};
        cals.RunCals();
        EXPECT_TRUE(cals.Opt3_Quit());
        ASSERT_FALSE(b.bench.prompter.shown().empty());
        EXPECT_EQ(b.bench.prompter.shown().back().prompt.text, c.message);
        const std::vector<std::string> writes = b.testSetWrites();
        EXPECT_EQ(std::count(writes.begin(), writes.end(), "cal:dap?"), 0);
        EXPECT_TRUE(b.bench.rejected().empty());
    }
}

TEST(Calibrations, FailedIqCalibrationEndsTheProgramFromTheRunner)
{
    sim::T530Config config = testing_support::opt003TestSet();
    config.omniloop.iqCalResult = 1;
    Opt003Bench b(config);
    EXPECT_THROW(b.run({0, 1}), platform::ProgramEnd);
    const std::vector<std::string> writes = b.testSetWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "fetch:dap?"), 0);
}

}  // namespace
