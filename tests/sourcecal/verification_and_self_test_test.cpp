/*
 * Checks the verification of the sources, the RFIO self test, the login passwords and the reading
 * of the calibration frequencies, with simulated instruments where a bus is needed. A verification
 * test prepares a bench, often with a fault or a shifted source, runs it with a fixed date and
 * compares the outcome with the flags, prompts, report file and run record. The self tests build
 * their own test set, because its results must be chosen before it is added. Simulated time lets
 * them check waits of many seconds. The password and frequency tests at the end work without a
 * bench.
 */
#include "case_name.h"
#include "golden_file.h"
#include "platform/password_hash.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "results/run_record.h"
#include "recording_wait_display.h"
#include "source_cal_bench.h"
#include "sourcecal/cal_freqs.h"
#include "sourcecal/login_gate.h"
#include "sourcecal/rfio_self_test.h"
#include "sourcecal/verification_run.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>

namespace {

using namespace testing_support;
using sourcecal::RunOutcome;

// Every bench has its own temporary folder, so the appended reports of one test never reach
// another. Calling verify twice on one bench appends to the same file.
struct VerifyBench : SourceCalBench {
    explicit VerifyBench(std::uint32_t seed = BenchSeed()) : SourceCalBench(1.0, seed) { addStandardBench(4); }
    RunOutcome verify(int source, int port)
    {
        // The fixed clock makes the report's date line a constant that the tests can compare as
        // text.
        sourcecal::VerificationRun run(services(), window, reports(), [] { return DecemberThirteenth(13, 5, 9); });
        // Load comes first and switches the level corrections of both sources on; a verification
        // without them would measure the uncorrected sources.
        run.Load();
        const RunOutcome outcome = run.RunVerify(source, port);
        // The run object ends with this function, so its report is kept in the bench, also when
        // the run was aborted or stopped.
        report = run.report();
        return outcome;
    }
    std::string reportFile() const
    {
        std::string text;
        // The file is named after the serial number that the simulated test set tells.
        platform::ReadWholeFile(reports() / "US44010123.txt", &text);
        return text;
    }
    // As in the program: the reports' folder below the writable one, made by the first report.
    std::filesystem::path reports() const { return folder.path() / "data"; }
    TempFolder folder;
    FakeRunWindow window;
    std::string report;
};

TEST(VerificationDate, WritesWeekdayMonthAndHalfOfTheDay)
{
    // 13:05:09 becomes 1:05:09 with "p" for the afternoon; the hour has no leading zero.
    EXPECT_EQ(sourcecal::VerificationDate(DecemberThirteenth(13, 5, 9)), "Sunday, December 13, 2026, 1:05:09 p");
}

TEST(VerificationRun, FactoryCalibratedSourcePassesAndTwoRunsAppendTwoReports)
{
    VerifyBench b;
    EXPECT_EQ(b.verify(1, sourcecal::kRfInOut), RunOutcome::Completed) << testing::PrintToString(b.t.promptTexts());
    // The second run starts with an empty plot: the 28 points of the first, four levels at seven
    // frequencies, are gone when the points are counted below.
    EXPECT_EQ(b.verify(2, sourcecal::kRfOutOnly), RunOutcome::Completed);
    EXPECT_EQ(b.flags.SourceVerifyStatus, "PASS");
    const std::string file = b.reportFile();
    const std::string first = "Serial Number: US44010123\r\nDATE: Sunday, December 13, 2026, 1:05:09 p\r\n"
                              "RF Source 1, RF IN/OUT Port Test Results";
    EXPECT_EQ(file.rfind(first, 0), 0u);
    EXPECT_NE(file.find("Serial Number: US44010123\r\nDATE: Sunday, December 13, 2026, 1:05:09 p\r\n"
                        "RF Source 2, RF OUT ONLY Port Test Results"),
              std::string::npos);
    // 35 points at RF OUT ONLY: five levels at seven frequencies.
    EXPECT_EQ(b.window.plotted.size(), 35u);
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

// The reports an earlier version appended to beside the reports' folder go into it; any other
// text file stays where it is.
TEST(VerificationReports, EarlierOnesMoveIntoTheReportsFolder)
{
    TempFolder folder;
    struct Case {
        const char* name;
        const char* text;
        bool moves;
    };
    // A file moves if it ends in ".txt" and its text begins with "Serial Number: ". InstrInfo.txt
    // has those words in its second line only, short.txt ends before they are complete, and
    // US4.log has the wrong ending.
    const Case cases[] = {
        {"US1.txt", "Serial Number: US1\r\nDATE: Sunday, December 13, 2026, 1:05:09 p\r\n", true},
        {"US2.txt", "Serial Number: ", true},
        {"InstrInfo.txt", "T530,Test Set\r\nSerial Number: US3\r\n", false},
        {"short.txt", "Serial", false},
        {"US4.log", "Serial Number: US4\r\n", false},
    };
    for (const Case& c : cases)
        folder.write(c.name, c.text);
    std::filesystem::create_directory(folder.path() / "data");
    // A report of the same name waits in the target folder, so US2.txt is the one that qualifies
    // and still has to stay.
    folder.write("data/US2.txt", "kept");
    sourcecal::MoveEarlierVerificationReports(folder.path(), folder.path() / "data");
    for (const Case& c : cases) {
        const bool stayed = std::filesystem::exists(folder.path() / c.name);
        EXPECT_EQ(stayed, !c.moves || std::string(c.name) == "US2.txt") << c.name;
        // US2.txt passes here because of the copy placed there beforehand; its content is checked
        // after the loop.
        EXPECT_EQ(std::filesystem::exists(folder.path() / "data" / c.name), c.moves) << c.name;
    }
    std::string kept;
    platform::ReadWholeFile(folder.path() / "data" / "US2.txt", &kept);
    EXPECT_EQ(kept, "kept");  // one of its name there already: neither is lost
}

class VerificationGolden : public testing::TestWithParam<GoldenLocale> {};

// The report file of two verifications on a fixed bench, whole: a name, unit, number of decimals,
// separator or column that changes shows.
TEST_P(VerificationGolden, ReportFileIsAsBefore)
{
    // The seed fixes the bench's random part, without which the measured values would differ from
    // the stored file at each run.
    VerifyBench b(kGoldenSeed);
    // Must be set before verify, which hands the separator to the run through services().
    b.decimalSeparator = GetParam().decimalSeparator;
    ASSERT_EQ(b.verify(1, sourcecal::kRfInOut), RunOutcome::Completed) << testing::PrintToString(b.t.promptTexts());
    ASSERT_EQ(b.verify(2, sourcecal::kRfOutOnly), RunOutcome::Completed);
    ExpectGolden("source_verification", GetParam(), b.reportFile());
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

INSTANTIATE_TEST_SUITE_P(Locales, VerificationGolden, testing::ValuesIn(kGoldenLocales), CaseName());

// The commands of a verification of source 1 at RF IN/OUT as the run must send them (the
// loading's corrections first), and its waits: a settling wait at each level, longer at -50 dBm.
TEST(VerificationRun, BusTrafficIsPinned)
{
    VerifyBench b;
    // Both corrections are turned off first, so that finding them on at the end proves that the
    // run itself did it.
    for (const char* source : {"1", "2"})
        b.t.send(kTestSetAddress, std::string("pl13:stat:rfs") + source + ":lev:sysl:cal off");
    // Removes the two commands just sent, which are no part of the pinned traffic.
    b.t.bench.transcript().clear();
    ASSERT_EQ(b.verify(1, sourcecal::kRfInOut), RunOutcome::Completed);

    // Source 2 has its correction switched on but its output switched off: just the source under
    // test may reach the meter.
    std::vector<std::string> expected{"TS pl13:stat:rfs1:lev:sysl:cal on", "TS pl13:stat:rfs2:lev:sysl:cal on", "TS *idn?",
                                      "TS syst:corr:stat off", "TS pl13:stat:rfio:rfs:dest s1s2_rfinout",
                                      "TS pl13:stat:rfs1:lev:rf on", "TS pl13:stat:rfs2:lev:rf off",
                                      "TS pl13:stat:rfs1:lev:mode norm"};
    std::vector<std::int64_t> waits{100};
    // Each frequency goes to the meter before the source. The meter takes MHz and the test set Hz,
    // hence the six zeros: 300 MHz is sent as 300000000.
    for (int megahertz : sourcecal::kVerificationMHz) {
        expected.push_back("PM freq " + std::to_string(megahertz) + " mhz");
        expected.push_back("TS pl13:stat:rfs1:freq " + std::to_string(megahertz) + "000000");
        for (int level = -20; level >= -50; level -= 10) {
            expected.push_back("TS pl13:stat:rfs1:lev:norm:ampl " + std::to_string(level));
            // Each frequency adds the waits 200, 200, 200, 500 and 1000 ms. The last is the extra
            // time at -50 dBm, between the trigger and the reading.
            waits.push_back(level == -50 ? 500 : 200);
            expected.push_back("PM trig");
            if (level == -50)
                waits.push_back(1000);
            expected.push_back("PM meas?");
        }
    }
    // Commands and waits are kept in separate lists, so each order is pinned, but not where a wait
    // falls among the commands.
    EXPECT_EQ(SentCommands(b.t), expected);
    EXPECT_EQ(b.t.clock.waits(), waits);
    EXPECT_TRUE(b.correctionOn(1));
    EXPECT_TRUE(b.correctionOn(2));
}

TEST(VerificationRun, ErrorBeyondOneDecibelFailsAndTheFileKeepsOnlyItsHeading)
{
    VerifyBench b;
    // A fault in the simulated hardware, which no correction data accounts for, drives the error
    // over the limit.
    b.t.bench.signalModel().truth().deadAttenuatorColumn = 2;
    EXPECT_EQ(b.verify(1, sourcecal::kRfInOut), RunOutcome::Aborted);
    // The run sets this flag itself; no one pressed Abort in this test.
    EXPECT_TRUE(b.flags.RunAborted);
    EXPECT_EQ(b.flags.SourceVerifyStatus, "FAIL");
    // The abort steps must run exactly once, although the failure also sets the flag and shows a
    // message.
    EXPECT_EQ(b.abortSteps, 1);
    ASSERT_EQ(b.t.prompter.shown().size(), 1u);
    EXPECT_EQ(b.t.prompter.shown()[0].prompt.title, "Notification. Program will end.");
    EXPECT_EQ(b.t.prompter.shown()[0].prompt.text.rfind("The power error has exceeded 1 dB.", 0), 0u);
    EXPECT_EQ(b.reportFile(), "Serial Number: US44010123\r\nDATE: Sunday, December 13, 2026, 1:05:09 p\r\n");
}

// The limit is 1 dB either way: an error of exactly 1.000 dB passes, 1.001 dB fails.
// A source that puts out more or less than its calibration says, near the limit on either side
// and beyond it: every reported error is that shift as the sensor reads it, with its sign, and
// the verdict follows.
struct LevelShift {
    const char* name;
    double shiftDb;
    RunOutcome outcome;
};

class VerificationShift : public testing::TestWithParam<LevelShift> {};

// Splits at blanks, however many there are, so the padding of the report's columns makes no
// difference.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

TEST_P(VerificationShift, ReportsTheSourcesErrorWithItsSign)
{
    VerifyBench b;
    sim::BenchTruth& truth = b.t.bench.signalModel().truth();
    // The shift is applied to the simulated source after the bench is built and its Check is done,
    // so the run meets it as an unexpected error.
    truth.levelShiftDb = GetParam().shiftDb;
    ASSERT_EQ(b.verify(1, sourcecal::kRfInOut), GetParam().outcome) << testing::PrintToString(b.t.promptTexts());
    // A run beyond the limit ends early and has no full set of points to compare.
    if (GetParam().outcome != RunOutcome::Completed)
        return;
    int points = 0;
    for (const std::string& line : platform::splitCrLf(b.report)) {
        const std::vector<std::string> fields = words(line);
        // A data line has exactly four words and starts with a number, which leaves out headings
        // and dates. The fourth word is the error; if it cannot be read, 99 takes its place and
        // fails the comparison.
        const std::optional<double> megahertz = fields.size() == 4 ? platform::parseDecimal(fields[0]) : std::nullopt;
        if (!megahertz)
            continue;
        // The factory's data leaves up to 0.03 dB of its own, the meter's noise a few thousandths.
        EXPECT_NEAR(platform::parseDecimal(fields[3]).value_or(99), GetParam().shiftDb + truth.sensorError(*megahertz * 1e6),
                    0.05)
            << line;
        // Without this count, a report in which no line was recognised would pass without a single
        // comparison.
        ++points;
    }
    // Four levels at seven frequencies.
    EXPECT_EQ(points, 28);
}

// The shifts lie 0.15 dB inside and outside the limit, which leaves room for the sensor's error
// and the meter's noise; the exact boundary is tested separately with given readings.
INSTANTIATE_TEST_SUITE_P(Shifts, VerificationShift,
                         testing::Values(LevelShift{"HighInsideTheLimit", 0.85, RunOutcome::Completed},
                                         LevelShift{"LowInsideTheLimit", -0.85, RunOutcome::Completed},
                                         LevelShift{"HighBeyondTheLimit", 1.15, RunOutcome::Aborted},
                                         LevelShift{"LowBeyondTheLimit", -1.15, RunOutcome::Aborted}),
                         CaseName());

TEST(VerificationRun, LimitAtItsBoundary)
{
    struct Case {
        const char* reading;  // at the first point, set to -20 dBm
        RunOutcome outcome;
    };
    // The error is the reading less the level set: -19.000 gives +1.000 dB and passes, -21.001
    // gives -1.001 dB and fails.
    const Case cases[] = {{"-19.000", RunOutcome::Completed},
                          {"-21.000", RunOutcome::Completed},
                          {"-18.999", RunOutcome::Aborted},
                          {"-21.001", RunOutcome::Aborted}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        VerifyBench b;
        // The reply is given once, so the points after the first come from the simulated meter and
        // cannot decide the outcome.
        b.t.bench.setFault(kPowerMeterAddress,
                           {.kind = sim::FaultKind::GivenReply, .header = "meas?", .times = 1, .text = c.reading});
        EXPECT_EQ(b.verify(1, sourcecal::kRfInOut), c.outcome) << testing::PrintToString(b.t.promptTexts());
    }
}

// A meter reply that is no finite number is no reading: the run stops there, and nothing of it
// reads as passed or goes into the report file.
TEST(VerificationRun, ReplyThatIsNoFiniteNumberStopsTheRun)
{
    // "1e999" has the form of a number but is too large for a double, so checking the form alone
    // would let it through.
    for (const char* reply : {"nan", "-nan", "inf", "1e999"}) {
        SCOPED_TRACE(reply);
        VerifyBench b;
        // The third reading comes after two good ones, so the run already has points that must not
        // reach the file.
        b.t.bench.setFault(kPowerMeterAddress, {.kind = sim::FaultKind::GivenReply, .header = "meas?", .nth = 3,
                                                .times = 1, .text = reply});
        // Stopped, not Aborted: no measured error exceeded the limit, there was simply no value to
        // judge.
        EXPECT_EQ(b.verify(1, sourcecal::kRfInOut), RunOutcome::Stopped);
        EXPECT_EQ(b.t.prompter.lastText(), "The power meter answered \"" + std::string(reply) + "\", which is no reading.");
        EXPECT_EQ(b.report.find(reply), std::string::npos);
        EXPECT_EQ(b.reportFile(), "Serial Number: US44010123\r\nDATE: Sunday, December 13, 2026, 1:05:09 p\r\n");
    }
}

// Every verification leaves a run record beside the calibration records: each point measured,
// with its judgement, and the run's verdict, however it ended.
TEST(VerificationRun, LeavesARecordOfEveryPointAndHowTheRunEnded)
{
    // "lastVerdict" is the judgement of the last point recorded, "verdict" that of the whole run;
    // the two differ in the aborted case.
    struct Case {
        const char* name;
        std::function<void(VerifyBench&)> arrange;
        std::size_t points;
        const char* lastVerdict;
        const char* verdict;
    };
    const Case cases[] = {
        {"healthy", [](VerifyBench&) {}, 28, "PASS", "PASS"},
        // Abort lets the run measure to its end, but it was stopped: no pass.
        {"aborted",
         [](VerifyBench& b) {
             b.t.clock.onPump([&b] {
                 // The clock calls this while the run waits. Ten waits fall early in the run, so
                 // the 28 points expected show that measuring went on after the flag was set.
                 if (b.t.clock.waits().size() == 10)
                     b.flags.RunAborted = true;
             });
         },
         28, "PASS", "ABORTED"},
        {"beyond the limit",
         [](VerifyBench& b) {
             // The sixth reading is the second level of the second frequency, set to -30 dBm. A
             // reading of -38.5 is an error of -8.5 dB, and the record ends with that point.
             b.t.bench.setFault(kPowerMeterAddress,
                                {.kind = sim::FaultKind::GivenReply, .header = "meas?", .nth = 6, .times = 1, .text = "-38.5"});
         },
         6, "FAIL", "FAIL"},
        {"no reading",
         [](VerifyBench& b) {
             // The third point is recorded although it has no reading. It counts as failed, while
             // the run as a whole is incomplete.
             b.t.bench.setFault(kPowerMeterAddress,
                                {.kind = sim::FaultKind::GivenReply, .header = "meas?", .nth = 3, .times = 1, .text = "nan"});
         },
         3, "FAIL", "INCOMPLETE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VerifyBench b;
        c.arrange(b);
        sourcecal::SourceCalServices services = b.services();
        // The record settings are what makes a run leave a record; the verify function of the
        // bench sets none.
        services.record = sourcecal::CalRecordSettings{b.folder.path(), "US44010123", "", kPowerMeterIdentity,
                                                       [] { return DecemberThirteenth(13, 5, 9); }, BenchStandards()};
        // Here the reports go straight into the temporary folder, and Load is not called, as the
        // record does not need it.
        sourcecal::VerificationRun run(services, b.window, b.folder.path(), [] { return DecemberThirteenth(13, 5, 9); });
        run.RunVerify(1, sourcecal::kRfInOut);
        // Neither a pass nor an abort by the user brings up a message; the other two cases show
        // one each.
        const bool quiet = std::string(c.name) == "healthy" || std::string(c.name) == "aborted";
        EXPECT_EQ(b.t.prompter.shown().size(), quiet ? 0u : 1u) << testing::PrintToString(b.t.promptTexts());
        // The window says how it ended, and where the report and record went.
        EXPECT_EQ(b.window.runEnd, platform::RunEndText(run.end()));
        EXPECT_EQ(run.end().verdict, c.verdict);
        ASSERT_TRUE(run.end().record.has_value());
        EXPECT_TRUE(std::filesystem::exists(*run.end().record));
        // A report is named when the run measured to its end, as in the healthy and the aborted
        // case.
        EXPECT_EQ(run.end().report.has_value(), run.end().verdict == std::string("PASS") || quiet);

        std::string text;
        // The path is made of the serial number and the fixed date and time, 13:05:09 on December
        // 13.
        ASSERT_TRUE(platform::ReadWholeFile(
            b.folder.path() / "Calibration records" / "US44010123" / "20261213-130509-sourceverification.json", &text));
        const results::RunRecordRead read = results::ParseRunRecord(text, "record");
        ASSERT_TRUE(read.record) << read.error;
        const results::RunRecord& record = *read.record;
        EXPECT_EQ(record.verdict, c.verdict);
        EXPECT_EQ(record.instruments.testSetModel, "T5300A");
        EXPECT_EQ(record.instruments.testSetSerial, "US44010123");
        EXPECT_EQ(record.instruments.powerMeter, kPowerMeterIdentity);
        EXPECT_FALSE(record.instruments.sensor.empty());
        ASSERT_EQ(record.points.size(), c.points);
        for (std::size_t i = 0; i < record.points.size(); ++i) {
            const results::RunPoint& p = record.points[i];
            EXPECT_EQ(p.group, "RF Source 1, RF IN/OUT");
            // The levels repeat every four points: point 5 has remainder 1 and so was set to -30
            // dBm.
            EXPECT_EQ(p.settingDbm, -20.0 - 10.0 * static_cast<double>(i % 4)) << i;
            EXPECT_TRUE(p.sensorReading);
            EXPECT_EQ(p.lower, -1.0);
            EXPECT_EQ(p.upper, 1.0);
            // The point whose reply was no number has neither a reading nor an error to compare.
            if (p.reading) {
                EXPECT_DOUBLE_EQ(*p.error, *p.reading - *p.settingDbm);
                EXPECT_EQ(p.readings, std::vector<double>{*p.reading});
            }
            // All points before the last one pass; what went wrong, if anything, shows at the
            // last.
            EXPECT_EQ(p.verdict, i + 1 == c.points ? c.lastVerdict : "PASS") << i;
        }
        EXPECT_EQ(record.points.back().reading.has_value(), std::string(c.name) != "no reading");
    }
}

// The meter and sensor are checked against the bench's list of standards before anything is
// measured: one past its due date is named, and the engineer's "No" stops the run unrecorded.
TEST(VerificationRun, AStandardOutOfCalibrationIsNamedBeforeTheRun)
{
    struct Case {
        const char* name;
        const char* sensorDue;
        std::optional<platform::Answer> answer;
        RunOutcome outcome;
        const char* sensorStatus;  // in the record; "" when none is written
    } cases[] = {
        {"both in date", "2026-12-13", std::nullopt, RunOutcome::Completed, "In date"},
        {"past due, go on", "2026-12-12", platform::Answer::Yes, RunOutcome::Completed, "Past due"},
        {"past due, stop", "2026-12-12", platform::Answer::No, RunOutcome::Stopped, ""},
    };
    // The run takes place on 2026-12-13. A sensor due that very day is still in date; one due the
    // day before is past due.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VerifyBench b;
        // The answer has to be queued before the run, which asks its question before measuring.
        if (c.answer)
            b.t.prompter.queue(*c.answer);
        sourcecal::SourceCalServices services = b.services();
        // The meter's due date lies after the run in all three cases, so just the sensor may be
        // named in the message.
        services.record = sourcecal::CalRecordSettings{
            b.folder.path(), "US44010123", "", kPowerMeterIdentity, [] { return DecemberThirteenth(13, 5, 9); },
            {{"Power meter", "VP4418", "MY41001234", "2027-01-31"}, {"Power sensor", "VS8482A", "MY41095512", c.sensorDue}}};
        sourcecal::VerificationRun run(services, b.window, b.folder.path(), [] { return DecemberThirteenth(13, 5, 9); });
        EXPECT_EQ(run.RunVerify(1, sourcecal::kRfInOut), c.outcome);
        if (c.answer) {
            ASSERT_EQ(b.t.prompter.shown().size(), 1u);
            const std::string& text = b.t.prompter.shown()[0].prompt.text;
            EXPECT_NE(text.find("Power sensor VS8482A MY41095512: calibration was due 2026-12-12"), std::string::npos)
                << text;
            EXPECT_EQ(text.find("Power meter"), std::string::npos) << text;
        } else {
            EXPECT_TRUE(b.t.prompter.shown().empty()) << testing::PrintToString(b.t.promptTexts());
        }
        const auto file =
            b.folder.path() / "Calibration records" / "US44010123" / "20261213-130509-sourceverification.json";
        std::string text;
        // A record must exist exactly when the case expects a status; a run stopped by "No" leaves
        // none.
        ASSERT_EQ(platform::ReadWholeFile(file, &text), *c.sensorStatus != '\0');
        if (text.empty()) {
            EXPECT_TRUE(b.window.plotted.empty()) << "nothing is measured after a stop";
            continue;
        }
        const results::RunRecord record = *results::ParseRunRecord(text, "record").record;
        // The record lists the standards in the order of the settings: meter first, then sensor.
        ASSERT_EQ(record.standards.size(), 2u);
        EXPECT_EQ(record.standards[0].status, "In date");
        EXPECT_EQ(record.standards[1].status, c.sensorStatus);
        EXPECT_EQ(record.standards[1].dueDate, c.sensorDue);
    }
}

// The serial number names the report file: a test set that does not tell it gets no ".txt" file,
// and nothing is measured.
TEST(VerificationRun, WithoutASerialNumberNothingIsRunOrWritten)
{
    VerifyBench b;
    // The reply breaks off after the model, where the serial number would follow as the third
    // field.
    b.t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::GivenReply, .header = "*idn?", .times = 1,
                                         .text = "Vantor Instruments,T5300A"});
    EXPECT_EQ(b.verify(1, sourcecal::kRfInOut), RunOutcome::Stopped);
    ASSERT_EQ(b.t.prompter.shown().size(), 1u);
    EXPECT_EQ(b.t.prompter.shown()[0].prompt.text.rfind("The test set did not tell its serial number", 0), 0u);
    // Not even the reports' folder is made, since the first report creates it.
    EXPECT_TRUE(std::filesystem::is_empty(b.folder.path()));
    EXPECT_TRUE(b.t.writes(kPowerMeterAddress).empty());
    // After the stop the user is taken back to the selector, once.
    EXPECT_EQ(b.selectorShown, 1);
}

// The two results, 0 for a pass, go into the configuration before the test set is added, so
// addStandardBench cannot be used and the bench is put together by hand.
struct SelfTestBench : SourceCalBench {
    explicit SelfTestBench(int selfTestResult = 0, int selfCalResult = 0)
    {
        t.addPowerMeter();
        sim::T530Config config = t530Config(4);
        config.selfTestResult = selfTestResult;
        config.selfCalResult = selfCalResult;
        t.addTestSet(config);
        t.addGenerator();
        checked();
    }
    sourcecal::RfioSelfTest selfTest() { return {t.gpib, t.prompter, t.clock, window}; }
    FakeRunWindow window;
    int callerHidden = 0;
};

TEST(RfioSelfTest, PassesInBothVariantsWithTheirProgressTexts)
{
    for (auto start : {sourcecal::SelfTestStart::Automatic, sourcecal::SelfTestStart::Login}) {
        SelfTestBench b;
        testing_support::RecordingWaitDisplay display;
        b.t.clock.showWaitsOn(&display);
        // The second argument is the condition for running at all. The callback hides the caller's
        // window and is counted to show that it runs once.
        b.selfTest().Run(start, true, [&b] { ++b.callerHidden; });
        // Both steps show what the test set is doing, counting down to their limit.
        EXPECT_EQ(display.shown, (std::vector<testing_support::RecordingWaitDisplay::Wait>{
                                     {"The test set is testing its loopback switches", 35000},
                                     {"The test set is running its RFIO self calibration", 35000}}));
        EXPECT_EQ(display.open, 0);
        EXPECT_EQ(b.t.promptTexts(),
                  (std::vector<std::string>{"Notification: Going to Perform the RFIO Self Test\r\n           Press CANCEL to STOP",
                                            "Linkwright: RFIO Self Cal was Successful."}));
        EXPECT_EQ(b.callerHidden, 1);
        EXPECT_EQ(b.window.captions.back(), "RFIO Self Test");
        EXPECT_FALSE(b.window.abortVisible);
        EXPECT_FALSE(b.window.visible);
        EXPECT_EQ(b.window.report, start == sourcecal::SelfTestStart::Automatic ? "Performing RFIO Self Cal"
                                                                                : "Performing RFIO SelfTest Cal");
        // The generator's output is switched off before anything else is sent to it.
        EXPECT_EQ(b.t.writes(kGeneratorAddress).front(), "outp:stat off");
        // This is simulated time: 20 s for the loopback test and 25 s for the self calibration,
        // both within the 35 s limit shown.
        EXPECT_GE(b.t.clock.nowMs(), 20000 + 25000);  // both steps take their time
        EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
    }
}

TEST(RfioSelfTest, QuitWhileTheTestSetTestsEndsTheProgramAndTheWaitShown)
{
    SelfTestBench b;
    testing_support::RecordingWaitDisplay display;
    b.t.clock.showWaitsOn(&display);
    // The end is requested while a wait is on display, so it falls in the middle of the first
    // step, before the self calibration can start.
    b.t.clock.onPump([&b, &display] {
        if (display.open == 1)
            b.t.clock.requestEnd(0);
    });
    EXPECT_THROW(b.selfTest().Run(sourcecal::SelfTestStart::Login, true, nullptr), platform::ProgramEnd);
    EXPECT_EQ(display.shown.size(), 1u);
    // The exception leaves Run while the wait is open; the display must still be closed on the way
    // out.
    EXPECT_EQ(display.open, 0);
    EXPECT_LT(b.t.clock.nowMs(), 20000);  // it did not sit out the test
}

TEST(RfioSelfTest, FailingStepEndsTheProgramWithItsMessage)
{
    struct Case {
        const char* name;
        int selfTestResult;
        int selfCalResult;
        const char* message;
    };
    // A result of 1 fails the first step. In the second case the loopback test passes and the self
    // calibration fails with 3, so each step is seen to give its own message.
    const Case cases[] = {{"Loopback", 1, 0, "Linkwright: RFIO Loopback Switch Test was UN-Successful,ending program."},
                          {"SelfCal", 0, 3, "Linkwright: RFIO Self Cal was UN-Successful,ending program."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelfTestBench b(c.selfTestResult, c.selfCalResult);
        ASSERT_THROW(b.selfTest().Run(sourcecal::SelfTestStart::Login, true, {}), platform::ProgramEnd);
        // Stops the test when there is no message, as the next line takes the last one.
        ASSERT_FALSE(b.t.promptTexts().empty());
        EXPECT_EQ(b.t.promptTexts().back(), c.message);
    }
}

// A reply is read as the number it starts with, blanks before it allowed; one that starts with no
// number, or with no finite one, is no pass.
TEST(RfioSelfTest, ReadsTheNumberTheReplyStartsWith)
{
    struct Case {
        const char* reply;
        bool passes;
    };
    const Case cases[] = {{"+0", true},  {" 0", true},   {"0,\"passed\"", true}, {"+1", false},
                          {"OK", false}, {"nan", false}, {"-nan", false},        {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        SelfTestBench b;
        // The bench's own results are both 0, so the run passes or fails by the given reply alone.
        b.t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::GivenReply, .header = "*tst?", .text = c.reply});
        if (c.passes) {
            EXPECT_NO_THROW(b.selfTest().Run(sourcecal::SelfTestStart::Login, true, {}));
        } else {
            EXPECT_THROW(b.selfTest().Run(sourcecal::SelfTestStart::Login, true, {}), platform::ProgramEnd);
        }
    }
}

TEST(RfioSelfTest, CancelOrAnUnmetConditionSendsOnlyTheGeneratorOff)
{
    SelfTestBench cancelled;
    // The queued answer goes to the opening question, the one that offers CANCEL.
    cancelled.t.prompter.queue(platform::Answer::Cancel);
    cancelled.selfTest().Run(sourcecal::SelfTestStart::Login, true, {});
    SelfTestBench unmet;
    unmet.selfTest().Run(sourcecal::SelfTestStart::Automatic, false, {});
    for (SelfTestBench* b : {&cancelled, &unmet}) {
        // Both ways out come after the generator is switched off: the user's Cancel, and the
        // condition given as false.
        EXPECT_EQ(b->t.writes(kGeneratorAddress), (std::vector<std::string>{"outp:stat off", "*cls"}));
        EXPECT_TRUE(b->t.writes(kTestSetAddress).empty());
    }
    // With the condition unmet, the question is not asked in the first place.
    EXPECT_TRUE(unmet.t.prompter.shown().empty());
}

TEST(LoginGate, AcceptsOnlyTheExactPassword)
{
    // The gate holds hashes and accepts a password that matches any one of them.
    const sourcecal::LoginGate gate({platform::HashPassword("Plomb", 1000), platform::HashPassword("Quillet", 1000)});
    EXPECT_TRUE(gate.Accepts("Plomb"));
    EXPECT_TRUE(gate.Accepts("Quillet"));
    // The entry is neither trimmed nor compared without regard to case.
    EXPECT_FALSE(gate.Accepts("Plomb "));
    EXPECT_FALSE(gate.Accepts("plomb"));
    EXPECT_FALSE(gate.Accepts("Wickerton"));
    EXPECT_FALSE(gate.Accepts(""));
}

TEST(LoginGate, DeliveredSettingsHoldTheFivePasswordsAsHashesOnly)
{
    const platform::AppSettings settings = platform::AppSettings::load(runtimeDataFolder(), "Linkwright.ini");
    ASSERT_EQ(settings.loginPasswordHashes.size(), 5u);
    std::string text;
    platform::ReadWholeFile(runtimeDataFolder() / "Linkwright.ini", &text);
    // The settings file is searched as raw text, so a password left in a comment or an unrelated
    // entry would be found too.
    for (const char* password : {"Plomb", "Wickerton", "Morvelan", "Brantov", "Quillet"})
        EXPECT_EQ(text.find(password), std::string::npos) << password;
    EXPECT_TRUE(sourcecal::LoginGate(settings.loginPasswordHashes).Accepts("Morvelan"));
}

TEST(PasswordHash, SaltedAndCheckedExactly)
{
    const std::string first = platform::HashPassword("Brantov", 1000);
    // A new salt goes into every hash, so two hashes of one password differ. Comparing hash
    // strings therefore proves nothing; PasswordMatches has to do it.
    EXPECT_NE(first, platform::HashPassword("Brantov", 1000));
    EXPECT_TRUE(platform::PasswordMatches(first, "Brantov"));
    EXPECT_FALSE(platform::PasswordMatches(first, "Brantov\n"));
    // A settings entry that is no complete hash matches nothing. The second one is the password
    // itself in plain text, and even that must not let it in.
    for (const char* malformed : {"", "Brantov", "pbkdf2-sha256$1000$bm8=$", "md5$1$a$b"}) {
        EXPECT_FALSE(platform::IsPasswordHash(malformed)) << malformed;
        EXPECT_FALSE(platform::PasswordMatches(malformed, "Brantov"));
    }
}

TEST(CalFreqs, DeliveredFileAndBrokenOnes)
{
    const sourcecal::CalFreqsRead delivered = sourcecal::ReadCalFreqs(runtimeDataFolder());
    ASSERT_TRUE(delivered.ok) << delivered.error;
    EXPECT_EQ(delivered.table.lines.front(), "300");
    // The file ends with a line break, which leaves one empty entry after the last frequency.
    EXPECT_TRUE(delivered.table.lines.back().empty());

    TempFolder folder;
    // Each call overwrites the same file and returns the reader's message, so the cases below do
    // not affect one another.
    const auto error = [&folder](const std::string& text) {
        folder.write("CalFreqs.txt", text);
        return sourcecal::ReadCalFreqs(folder.path()).error;
    };
    EXPECT_NE(error("300\r\n400\r\nfive\r\n600\r\n700\r\n").find("line 3: \"five\""), std::string::npos);
    // Frequencies must rise strictly: a repeated 400 is refused, and the message names the second
    // of the two.
    EXPECT_NE(error("300\r\n400\r\n400\r\n600\r\n").find("line 3: 400 MHz does not rise"), std::string::npos);
    EXPECT_NE(error("300\r\n400\r\n").find("holds 2 frequencies"), std::string::npos);
    EXPECT_NE(error("300\r\n400\r\n9000\r\n9100\r\n").find("from 10 to 3000"), std::string::npos);
    folder.write("CalFreqs.txt", "300\r\n400\r\n500\r\n600");  // no line break after the last
    // The fourth frequency counts although no line break closes it.
    EXPECT_EQ(sourcecal::ReadCalFreqs(folder.path()).table.last(), 4u);
    std::filesystem::remove(folder.path() / "CalFreqs.txt");
    EXPECT_NE(sourcecal::ReadCalFreqs(folder.path()).error.find("cannot be opened"), std::string::npos);
}

}  // namespace
