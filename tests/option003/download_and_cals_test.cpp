/*
 * Tests Option 003's download of calibration files and its calibration sequence against a
 * simulated test set, with the commands sent, the report lines, the prompts and the restarts as
 * evidence. Each test builds an Opt003Bench from a configuration, sets up its faults or folders,
 * and only then calls CheckForDownload, RunCals or the runner. The serial-number rule and the
 * number format are checked on their own first, since the download tests build on both. The last
 * group runs the same operations once more for the wait display and for Quit during a wait.
 */
#include "option003/download_ddc.h"
#include "option003/opt003_cals.h"
#include "opt003_bench.h"
#include "case_name.h"
#include "results/report_columns.h"
#include "platform/program_end.h"
#include "recording_wait_display.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace {

using option003::DownloadNeeded;
using option003::DownloadRule;
using testing_support::Opt003Bench;

// The rule compares the four digits after the two-letter prefix with a limit that depends on the
// prefix. US 4139 still needs the download and 4140 does not; for GB the last code that needs it
// is 4144.
TEST(DownloadRule, SerialNumberCodesAgainstTheirLimits)
{
    struct Case {
        const char* serial;
        DownloadRule rule;
    };
    // The pairs on either side of a limit pin it exactly. KR 4100 is below both limits and still
    // gets no download, so the prefix decides before the number does. An empty serial is not
    // malformed, while one that is too short, or that has a letter or a blank among the four
    // digits, is.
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

// The blank takes the place of the sign, and it ends up in the commands: after the comma and blank
// that separate the fields, row 0 is sent as ",  0" with two blanks, but -0.0087 with one.
TEST(DownloadRule, StrWritesABlankBeforeNumbersThatAreNotNegative)
{
    EXPECT_EQ(option003::clsDownloadDDC_Setup::Str(0), " 0");
    EXPECT_EQ(option003::clsDownloadDDC_Setup::Str(3), " 3");
    EXPECT_EQ(option003::clsDownloadDDC_Setup::Str(1.5), " 1.5");
    // The zero before the decimal point is kept.
    EXPECT_EQ(option003::clsDownloadDDC_Setup::Str(0.5), " 0.5");
    EXPECT_EQ(option003::clsDownloadDDC_Setup::Str(-0.0087), "-0.0087");
}

// A test set that the rule sends to download: its code 4139 is the last one below the US limit.
// Both calibration files start out invalid, so a valid file afterwards can only come from the
// download.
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
    // Row 3, column 1 is the last cell of a table of 4 rows by 2 columns, so this also shows that
    // the file was written to its end.
    EXPECT_TRUE(files.stored("ddc_gain_flatness_cal").valid);
    // Every row gets the same values, lines 1 to columns - 1 of the data file.
    EXPECT_DOUBLE_EQ(files.stored("ddc_iq_offset_cal").rows[3][1], -0.0087);
    // Again the last cell, here of 9 rows by 3 columns.
    EXPECT_DOUBLE_EQ(files.stored("ddc_gain_flatness_cal").rows[8][2], 0.09);
    const std::vector<std::string> writes = b.testSetWrites();
    EXPECT_NE(std::find(writes.begin(), writes.end(), "PL13:CAL:DATA 'ddc_iq_offset_cal',  0,  1, -0.0087"), writes.end());
    // One command is sent for each value: 4 * 2 = 8 for the first file and 9 * 3 = 27 for the
    // second, 35 in all.
    EXPECT_EQ(std::count_if(writes.begin(), writes.end(), [](const std::string& w) { return w.rfind("PL13:CAL:DATA", 0) == 0; }),
              4 * 2 + 9 * 3);
    // One restart serves both files; it comes after the download and not after each file.
    EXPECT_EQ(b.testSet->reboots(), 1);
    const std::vector<std::string> lines = b.measurementLines();
    ASSERT_EQ(lines.size(), 2u);
    // The columns have fixed widths: the name of 17 characters is filled up with 28 blanks to 45,
    // the next 10 stay blank, and the result fills positions 55 to 64. Other tests here cut the
    // result out with substr(55, 10).
    EXPECT_EQ(lines[0].substr(0, 65), std::string("ddc_iq_offset_cal") + std::string(28, ' ') + std::string(10, ' ') + "Success   ");
    // Each file counts as one measurement in the run's totals.
    EXPECT_EQ(b.handler.Meas(), 2);
    EXPECT_EQ(b.handler.Fail(), 0);
}

TEST(Download, FileTheTestSetRefusesIsUnsuccessfulAndTheNextIsStillWritten)
{
    sim::T530Config config = needsDownload();
    // Only the first file is made faulty, so that the second line shows whether the download
    // carried on after the failure.
    config.omniloop.faultyCalFiles = {"ddc_iq_offset_cal"};
    Opt003Bench b(config);
    option003::clsDownloadDDC(b.context).CheckForDownload();
    const std::vector<std::string> lines = b.measurementLines();
    ASSERT_EQ(lines.size(), 2u);
    // "Unsuccessful" has 12 characters and is cut to the column's 10.
    EXPECT_EQ(lines[0].substr(55, 10), "Unsuccessf");
    EXPECT_EQ(lines[1].substr(55, 10), "Success   ");
    // A file the test set did not take is no pass: it counts against the run.
    EXPECT_EQ(b.failingLines(), std::vector<std::string>{lines[0]});
    EXPECT_EQ(lines[0].substr(82), "Fail");
    EXPECT_EQ(b.handler.Meas(), 2);
    EXPECT_EQ(b.handler.Fail(), 1);
    // A refused file does not hold back the restart, as the other file was stored. Compare the
    // unconfirmed store below, where the restart depends on the engineer's answer.
    EXPECT_EQ(b.testSet->reboots(), 1);
}

TEST(Download, NoDownloadForOtherSerialsAndAMessageForAMalformedOne)
{
    // The default test set has a serial that needs no download, so the first call must stay
    // silent.
    Opt003Bench b;
    option003::clsDownloadDDC(b.context).CheckForDownload();
    EXPECT_EQ(b.resultLines.lines().size(), 1u);
    // The serial is changed in the bench's record between the two calls. The message quotes the
    // new one, so the check reads the record at each call. The X stands where the first digit
    // belongs.
    b.bench.record.InstrSerial[instrument::kTestSet] = "USX1390123";
    option003::clsDownloadDDC(b.context).CheckForDownload();
    EXPECT_EQ(b.resultLines.lines().size(), 1u);
    // Exactly one prompt after two calls: the first call showed nothing, and the malformed serial
    // is told to the engineer without a line in the report.
    ASSERT_EQ(b.bench.prompter.shown().size(), 1u);
    EXPECT_NE(b.bench.prompter.shown()[0].prompt.text.find("\"USX1390123\""), std::string::npos);
    EXPECT_EQ(b.testSet->reboots(), 0);
}

// A data file of the download that is missing or too short: the engineer is told which, the
// download stops before anything is written, and the file's line fails, without the factory's
// set-up mark (the test set was set up as asked; the data was not there).
struct BrokenDataFile {
    const char* name;
    const char* contents;  // none: no file
    // Text the message must contain besides the file's name, to tell the two causes apart.
    const char* told;
};

class DownloadDataFile : public testing::TestWithParam<BrokenDataFile> {};

TEST_P(DownloadDataFile, StopsTheDownloadWithItsNameAndFailsItsLine)
{
    // The program folder holds the real list of files but at most one data file. The second listed
    // file has no data either, so a download that went on after the first failure would show a
    // second prompt and a second line.
    testing_support::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "Scripts");
    std::filesystem::create_directories(folder.path() / "ModGenericData");
    std::filesystem::copy_file(testing_support::runtimeDataFolder() / "Scripts" / "downloadddc.csv",
                               folder.path() / "Scripts" / "downloadddc.csv");
    // In the missing case the folder exists and only the file is absent.
    if (GetParam().contents != nullptr)
        folder.write("ModGenericData/ddc_iq_offset_cal.txt", GetParam().contents);
    Opt003Bench b(needsDownload());
    // The factory features are on because the mark that must not appear belongs to them; the exact
    // comparison with "Fail" below would catch it.
    b.factoryFeatures = true;
    b.context.programFolder = folder.path();
    option003::clsDownloadDDC(b.context).CheckForDownload();
    ASSERT_EQ(b.bench.prompter.shown().size(), 1u);
    const std::string& told = b.bench.prompter.shown()[0].prompt.text;
    EXPECT_NE(told.find("ddc_iq_offset_cal.txt"), std::string::npos) << told;
    EXPECT_NE(told.find(GetParam().told), std::string::npos) << told;
    EXPECT_EQ(b.testSet->reboots(), 0);
    ASSERT_EQ(b.measurementLines().size(), 1u);
    const results::ReportLineFields line = results::SplitReportLine(b.measurementLines()[0]);
    EXPECT_EQ(line.name, "ddc_iq_offset_cal");
    EXPECT_EQ(line.actual, "Unsuccessf");  // as wide as the column
    EXPECT_EQ(line.failMark, "Fail");
    EXPECT_EQ(b.handler.Fail(), 1);
    // No PL13:CAL:BEG means that writing did not even begin, so the data is checked before the
    // test set's stored file is touched.
    const std::vector<std::string> writes = b.testSetWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "PL13:CAL:BEG"), 0);
}

// The short file has one value where a row of this calibration takes two, which gives the message
// its "holds 1" and "needs 2".
INSTANTIATE_TEST_SUITE_P(Files, DownloadDataFile,
                         testing::Values(BrokenDataFile{"Missing", nullptr, "cannot be opened"},
                                         BrokenDataFile{"TooShort", "0.5\r\n", "holds 1 values; ddc_iq_offset_cal needs 2."}),
                         testing_support::CaseName());

// The full sequence on a test set with both sources. The order of the lines is the order of the
// calibrations, and each success is reported on a line of its own.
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
    // One more than the number of calibrations: 4 + 1 here, and 3 + 1 in the test without source
    // 2.
    EXPECT_EQ(posted, 5);
    EXPECT_EQ(b.testSet->reboots(), 1);
    // Successful calibrations are not measurements. Only one that stays incomplete enters the
    // totals, as a later test shows.
    EXPECT_EQ(b.handler.Meas(), 0);
}

TEST(Calibrations, WithoutSourceTwoThreeLinesAndFourResults)
{
    sim::T530Config config = testing_support::opt003TestSet();
    // The options string no longer lists the second source, and the sequence must adapt to that.
    config.options = "003 Omniloop";
    Opt003Bench b(config);
    int posted = 0;
    b.context.postResult = [&posted] { ++posted; };
    option003::clsOpt003Cals(b.context).RunCals();
    // One line at the start, three for the heading with its blank lines, and one for each of the
    // three calibrations: 7, against 8 with source 2.
    EXPECT_EQ(b.resultLines.lines().size(), 1u + 3u + 3u);
    EXPECT_EQ(posted, 4);
    const std::vector<std::string> writes = b.testSetWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "cal:iq2?"), 0);
}

// A failure in RunCals shows a message and sets Opt3_Quit; it does not throw by itself. The runner
// turns it into the end of the program, which the FailedIqCalibration test covers.
TEST(Calibrations, FailuresStopTheSequenceWithTheirMessage)
{
    struct Case {
        int iqResult;
        const char* faultyFile;
        const char* message;
    };
    // The first case fails by the result of the calibration query. In the others that result is 0,
    // but the status of a stored file is not valid, so both have to be checked. The third gets
    // through source 1 and fails at source 2.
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
        EXPECT_EQ(b.bench.prompter.lastText(), c.message);
        const std::vector<std::string> writes = b.testSetWrites();
        // The digital average power calibration must not start after an IQ failure.
        EXPECT_EQ(std::count(writes.begin(), writes.end(), "cal:dap?"), 0);
        EXPECT_TRUE(b.bench.rejected().empty());
    }
}

// The engineer stops the run during an IQ calibration (the window's close box or Abort cut the
// call off): no failure of the test set, nothing shown, no success either, and no more
// calibrations; the run itself stops at its next point.
TEST(Calibrations, AnIqCalibrationTheEngineerCutsOffIsNoFailure)
{
    Opt003Bench b;
    option003::clsOpt003Cals cals(b.context);
    b.context.postResult = [] {};
    // The hook runs while the clock pumps during a wait. It leaves the call only when cal:iq1? is
    // the last command sent, which places the cut-off exactly in the wait for that answer.
    b.bench.clock.onPump([&b] {
        const std::vector<std::string> writes = b.testSetWrites();
        if (!writes.empty() && writes.back() == "cal:iq1?")
            b.bench.clock.leaveCall();
    });
    cals.RunCals();
    // The hook is removed as soon as the run is over, so that it cannot cut off a later call.
    b.bench.clock.onPump({});
    EXPECT_FALSE(cals.Opt3_Quit());
    EXPECT_TRUE(b.bench.prompter.shown().empty()) << b.bench.prompter.lastText();
    const std::vector<std::string>& lines = b.resultLines.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "IQ calibration for RF Source 1 successful"), 0);
    const std::vector<std::string> writes = b.testSetWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "cal:iq2?"), 0);
    // Without an answer there is nothing to verify, so the status of the source 1 file is not
    // queried either.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "pl13:cal:data:stat? 'vect_out_iq_cal1'"), 0);
}

// A calibration the test set never answered is no success: the report says it did not
// complete, the summary counts it as a failure, and the sequence stops there.
TEST(Calibrations, OneWithoutAnAnswerCountsAsAFailure)
{
    struct Case {
        const char* query;
        const char* line;
    };
    const Case cases[] = {{"cal:dap?", "Digital Average Power calibration"}, {"cal:cpow?", "Channel Power calibration"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Opt003Bench b;
        // The query goes unanswered once; the calibrations before it run normally, which is why
        // exactly one failing line is expected.
        b.bench.bench.setFault(testing_support::kTestSetAddress,
                               {.kind = sim::FaultKind::NoReply, .header = c.query, .times = 1});
        b.run({0});
        const std::vector<std::string> failing = b.failingLines();
        ASSERT_EQ(failing.size(), 1u) << b.resultLines.report();
        EXPECT_EQ(failing[0].rfind(c.line, 0), 0u) << failing[0];
        // "Incomplete" fills the 10 characters of the column exactly.
        EXPECT_EQ(failing[0].substr(55, 10), "Incomplete");
        // The calibrations that succeeded are not counted, so the failed one is both the only
        // measurement and the only failure.
        EXPECT_NE(b.resultLines.report().find("Summary: 1 measurements made, 1 failures."), std::string::npos);
        const std::vector<std::string> lines = b.resultLines.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.line) + " successful"), 0);
    }
}

// The status query names the file as the table writes it, the data commands in lower case.
TEST(Download, StatusQueryTakesTheNameAsWritten)
{
    testing_support::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "Scripts");
    std::filesystem::create_directories(folder.path() / "ModGenericData");
    // The list's entries begin on the seventh line, after the title and five empty rows. The name
    // is in mixed case on purpose, to tell apart the commands that keep it from those that lower
    // it.
    folder.write("Scripts/downloadddc.csv", "DDC,,\r\n,,\r\n,,\r\n,,\r\n,,\r\n,,\r\nDDC_IQ_Offset_Cal,1,3\r\n");
    // The data file is looked up by the name in the table, so the copy needs the same mixed case
    // on a file system that distinguishes it.
    std::filesystem::copy_file(testing_support::runtimeDataFolder() / "ModGenericData" / "ddc_iq_offset_cal.txt",
                               folder.path() / "ModGenericData" / "DDC_IQ_Offset_Cal.txt");
    Opt003Bench b(needsDownload());
    b.context.programFolder = folder.path();
    option003::clsDownloadDDC(b.context).CheckForDownload();
    const std::vector<std::string> writes = b.testSetWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "pl13:cal:data:stat? 'DDC_IQ_Offset_Cal'"), 1);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "PL13:CAL:DATA 'ddc_iq_offset_cal',  0,  1, -0.0087"), 1);
    EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
}

// A store the test set never confirms: the file is unsuccessful, the user is told, and the
// restart, which would lose what is not stored, happens only if the user agrees.
TEST(Download, UnconfirmedStoreIsUnsuccessfulAndTheRestartIsAsked)
{
    for (const platform::Answer answer : {platform::Answer::No, platform::Answer::Yes}) {
        SCOPED_TRACE(answer == platform::Answer::Yes ? "Yes" : "No");
        Opt003Bench b(needsDownload());
        // The fault has no limit on its repetitions, and so both files remain unconfirmed.
        b.bench.bench.setFault(testing_support::kTestSetAddress,
                               {.kind = sim::FaultKind::GivenReply, .header = "syst:sync?", .text = "0"});
        // The queued answer is for the question at the end; the two notifications before it need
        // no decision.
        b.bench.prompter.queue(answer);
        option003::clsDownloadDDC(b.context).CheckForDownload();
        const std::vector<std::string> lines = b.measurementLines();
        ASSERT_EQ(lines.size(), 2u);
        for (const std::string& line : lines)
            EXPECT_EQ(line.substr(55, 10), "Unsuccessf") << line;
        EXPECT_EQ(b.failingLines(), lines);
        const std::vector<std::string> prompts = b.bench.promptTexts();
        // One notification for each of the two files, then a single question that names both.
        ASSERT_EQ(prompts.size(), 3u) << testing::PrintToString(prompts);
        EXPECT_EQ(prompts[0], "Notification: The test set did not confirm that it stored the calibration file "
                              "ddc_iq_offset_cal. It is reported as unsuccessful.");
        EXPECT_EQ(prompts[2].rfind("Question: The test set did not confirm that it stored ddc_iq_offset_cal, "
                                   "ddc_gain_flatness_cal.",
                                   0),
                  0u);
        // The restart follows the answer, and the report notes its absence only after No.
        EXPECT_EQ(b.testSet->reboots(), answer == platform::Answer::Yes ? 1 : 0);
        const std::vector<std::string>& all = b.resultLines.lines();
        EXPECT_EQ(std::count(all.begin(), all.end(), "The test set was not restarted after the download."),
                  answer == platform::Answer::Yes ? 0 : 1);
    }
}

TEST(Calibrations, FailedIqCalibrationEndsTheProgramFromTheRunner)
{
    sim::T530Config config = testing_support::opt003TestSet();
    config.omniloop.iqCalResult = 1;
    Opt003Bench b(config);
    // Through the runner the failed calibration ends the program by an exception, so the caller
    // gets no return from run.
    EXPECT_THROW(b.run({0, 1}), platform::ProgramEnd);
    const std::vector<std::string> writes = b.testSetWrites();
    // Test 1 was also requested, but the program has ended before any detector reading is fetched.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "fetch:dap?"), 0);
}

}  // namespace

namespace {

// Every long wait of Option 003 shows what it waits for and how long it can really last, on a
// demonstration bench too (its instruments and the waits on them at a fiftieth of the time), and
// Quit during it ends the program cleanly.
struct LongWait {
    const char* name;
    // A function and not a value, because each case builds four benches and every one gets a fresh
    // configuration.
    std::function<sim::T530Config()> testSet;
    std::function<void(Opt003Bench&)> run;
    // The purpose must match word for word; the time is in milliseconds at full pace and is scaled
    // in the test.
    testing_support::RecordingWaitDisplay::Wait shown;
};

class Opt003LongWait : public testing::TestWithParam<LongWait> {};

// Each case runs four times: at full and at demonstration pace, each with and without Quit.
TEST_P(Opt003LongWait, ShowsItsPurposeAndQuitEndsIt)
{
    for (double pace : {1.0, 0.02}) {
        for (bool quit : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pace " << pace << (quit ? ", quit" : ""));
            Opt003Bench b(GetParam().testSet(), pace);
            b.bench.prompter.queue(platform::Answer::Yes);
            testing_support::RecordingWaitDisplay display;
            b.bench.clock.showWaitsOn(&display);
            // The expected time goes through the bench's own clock: a wait of 200000 ms is shown
            // as such at pace 1.0 and as 4000 ms at 0.02.
            const testing_support::RecordingWaitDisplay::Wait shown{GetParam().shown.purpose,
                                                                    b.bench.clock.pacedMs(GetParam().shown.totalMs)};
            if (quit) {
                // Some cases pass through other waits first, such as the IQ calibrations before
                // the restart. Quit is requested only when the wait just started is the one under
                // test.
                display.onStart = [&] {
                    if (display.shown.back() == shown)
                        b.bench.clock.requestEnd(0);
                };
                EXPECT_THROW(GetParam().run(b), platform::ProgramEnd);
                // It is still the last wait shown, so nothing began another one after Quit.
                EXPECT_EQ(display.shown.back(), shown);
            } else {
                GetParam().run(b);
                // Without Quit the operation runs to its end and may show further waits, so the
                // expected one can be anywhere in the list.
                EXPECT_NE(std::find(display.shown.begin(), display.shown.end(), shown), display.shown.end())
                    << testing::PrintToString(display.shown);
            }
            // Every wait that was opened is closed again, also when the exception leaves it early.
            EXPECT_EQ(display.open, 0);
            EXPECT_TRUE(b.bench.rejected().empty());
        }
    }
}

// Another test application is active, so OpenWindow has to switch the test set to CDMA 2000 Mobile
// Test, which restarts it.
sim::T530Config gsmActive()
{
    sim::T530Config config = testing_support::opt003TestSet();
    config.activeTestApplication = "K3101A";
    return config;
}

// IqCalibration and Calibrations run the same sequence but aim at different waits in it: the first
// IQ calibration, and the restart after the digital average power calibration.
INSTANTIATE_TEST_SUITE_P(
    Waits, Opt003LongWait,
    testing::Values(LongWait{"ApplicationSwitch", gsmActive, [](Opt003Bench& b) { b.runner.OpenWindow(); },
                             {"The test set is restarting with CDMA 2000 Mobile Test", 200000}},
                    LongWait{"IqCalibration", [] { return testing_support::opt003TestSet(); },
                             [](Opt003Bench& b) { option003::clsOpt003Cals(b.context).RunCals(); },
                             {"The test set is running the IQ calibration for RF Source 1", 600000}},
                    LongWait{"Calibrations", [] { return testing_support::opt003TestSet(); },
                             [](Opt003Bench& b) { option003::clsOpt003Cals(b.context).RunCals(); },
                             {"The test set is restarting after its digital average power calibration", 180000}},
                    LongWait{"Download", needsDownload,
                             [](Opt003Bench& b) { option003::clsDownloadDDC(b.context).CheckForDownload(); },
                             {"The test set is restarting with the downloaded calibration data", 180000}}),
    testing_support::CaseName());

}  // namespace
