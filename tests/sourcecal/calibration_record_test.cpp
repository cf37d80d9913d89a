/*
 * Tests the records that source calibrations leave on disk and the certificates made from them.
 * Some tests run whole calibrations on the simulated bench: RecordBench::calibrate runs one with
 * its record kept in a temporary folder, and history reads the files back. The others build
 * records by hand and write them, so that dates, sources and factors can be chosen to the digit.
 * The start times come from a counter in the bench or from the test, not from the system clock,
 * and both record names and the order of runs rest on them.
 */
#include "case_name.h"
#include "platform/program_end.h"
#include "platform/atomic_file.h"
#include "platform/text_file.h"
#include "sim/power_meter.h"
#include "sim/t530.h"
#include "sim/calibration_files.h"
#include "results/run_record.h"
#include "source_cal_bench.h"
#include "sourcecal/calibration_certificate.h"
#include "sourcecal/calibration_record.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace testing_support;
using sourcecal::CalibrationRecord;
using sourcecal::kRfInOut;
using sourcecal::RunOutcome;

// A bench whose test set holds generic level-loss data and whose runs keep their records in a
// temporary data folder; each run starts a minute after the one before.
struct RecordBench : SourceCalBench {
    RecordBench() : testSet(&addUncalibratedBench())
    {
        frequencies = sourcecal::ReadCalFreqs(runtimeDataFolder()).table;
    }

    RunOutcome calibrate(int source = 1, int port = kRfInOut)
    {
        sourcecal::SourceCalServices s = services();
        // The clock moves on a minute each time it is asked. The stamps expected below, 09:00,
        // 09:01 and 09:02 for three runs, hold because a run asks once; a second question would
        // shift the later records and their file names.
        s.record = sourcecal::CalRecordSettings{folder.path(), t.record.InstrSerial[instrument::kTestSet],
                                                t.record.InstrIdentity[instrument::kTestSet],
                                                t.record.InstrIdentity[instrument::kPowerMeter],
                                                [this] { return DecemberThirteenth(9, minute++, 0); }, standards};
        run = std::make_unique<sourcecal::CalibrationRun>(s, window, frequencies);
        // ProgramEnd is caught so that a run which ends the program still lets its test read the
        // record it left.
        try {
            return run->RunCalibration(source, port);
        } catch (const platform::ProgramEnd&) {
            return RunOutcome::Aborted;
        }
    }

    // Reads the files afresh at each call, so a record changed on disk in between is seen.
    sourcecal::RecordHistory history(int source = 1, const std::string& port = "RF IN/OUT", std::size_t count = 10)
    {
        return sourcecal::ReadHistory(folder.path(), t.record.InstrSerial[instrument::kTestSet], source, port, count);
    }

    TempFolder folder;
    sim::T530* testSet;
    sourcecal::CalFrequencies frequencies;
    FakeRunWindow window;
    std::unique_ptr<sourcecal::CalibrationRun> run;
    int minute = 0;
    std::vector<platform::StandardSetting> standards = BenchStandards();
};

// The record holds the run as the report and the test set have it: the factors found, the ones
// written into the level-loss file, the readings after, and who took part.
TEST(CalibrationRecord, HoldsWhatTheRunFoundWroteAndLeft)
{
    RecordBench b;
    ASSERT_EQ(b.calibrate(), RunOutcome::Completed) << testing::PrintToString(b.t.promptTexts());
    const sourcecal::RecordHistory history = b.history();
    ASSERT_TRUE(history.errors.empty()) << testing::PrintToString(history.errors);
    ASSERT_EQ(history.records.size(), 1u);
    const CalibrationRecord& r = history.records.front();

    EXPECT_EQ(r.started, "2026-12-13T09:00:00");
    EXPECT_EQ(r.utcOffset, "+00:00");
    EXPECT_EQ(r.program.rfind("Linkwright ", 0), 0u);
    EXPECT_EQ(r.testSetModel, "T5300A");
    // The budget the run was made with, the sensor on the test set's port.
    ASSERT_TRUE(r.budget);
    EXPECT_EQ(r.budget->sensorModel, sim::PowerMeter::kSensorModel);
    EXPECT_EQ(r.budget->source, "test set");
    EXPECT_EQ(r.budget->terms, results::FixedPowerTerms({}, results::kDefaultSourceReflection));
    EXPECT_EQ(r.source, 1);
    EXPECT_EQ(r.port, "RF IN/OUT");
    EXPECT_EQ(r.testSetSerial, b.t.record.InstrSerial[instrument::kTestSet]);
    // Checked first because an empty firmware text would be found in any identity below.
    EXPECT_FALSE(r.testSetFirmware.empty());
    EXPECT_NE(b.t.record.InstrIdentity[instrument::kTestSet].find(r.testSetFirmware), std::string::npos);
    EXPECT_EQ(r.powerMeter, kPowerMeterIdentity);
    EXPECT_EQ(r.sensor, std::string(sim::PowerMeter::kSensorModel) + " " + sim::PowerMeter::kSensorSerial);
    EXPECT_EQ(r.acquisitionLimitDb, 2.0);
    EXPECT_EQ(r.verificationLimitDb, 0.5);
    EXPECT_EQ(r.verdict, "PASS");
    ASSERT_EQ(r.standards.size(), 2u);
    EXPECT_EQ(r.standards[0].role, "Power meter");
    EXPECT_EQ(r.standards[1].role, "Power sensor");
    EXPECT_EQ(r.standards[1].status, "In date");
    EXPECT_TRUE(b.t.prompter.shown().empty()) << testing::PrintToString(b.t.promptTexts());

    // Row by row as the test set now holds the file.
    const sim::CalibrationFile& file = b.testSet->calibrationFiles().active("rfsrc1_level_sys_loss");
    ASSERT_EQ(r.factors.size(), file.rows.size());
    for (std::size_t row = 0; row < r.factors.size(); ++row) {
        const sourcecal::RecordFactor& f = r.factors[row];
        // The record keeps megahertz and the file hertz: 400 stands for 400e6 in column 0. Columns
        // 1 and 2 hold the factors at 0 and 10 dB.
        EXPECT_DOUBLE_EQ(f.megahertz * 1e6, file.rows[row][0]);
        ASSERT_TRUE(f.writtenAt0Db && f.writtenAt10Db);
        EXPECT_NEAR(*f.writtenAt0Db, file.rows[row][1], 1e-9);
        EXPECT_NEAR(*f.writtenAt10Db, file.rows[row][2], 1e-9);
        // The first two rows and the last are not measured, though they too are written: of ten
        // rows, rows 2 to 8 carry a found factor.
        const bool measured = row >= 2 && row + 1 < r.factors.size();
        EXPECT_EQ(f.foundAt0Db.has_value(), measured) << row;
        if (measured) {
            EXPECT_NEAR(*f.foundAt0Db, *f.writtenAt0Db, 0.0005) << row;
        }
    }
    // Found at first pass: the negated level error the window plotted.
    ASSERT_FALSE(r.foundErrors().empty());
    EXPECT_DOUBLE_EQ(r.foundErrors().front().second, b.run->points().front().firstPassError.value());

    ASSERT_EQ(r.verification.size(), b.run->verification().size());
    EXPECT_EQ(r.verification.back().errorDb, b.run->verification().back().errorDb);
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

// One way for a calibration to end. arrange works on the finished bench before the run starts;
// being a plain function pointer it can capture nothing, so the bench comes in as its argument.
struct VerdictCase {
    const char* name;
    void (*arrange)(RecordBench&);
    const char* verdict;
    // Whether new factors had reached the test set by the end, read from the first row of the
    // record.
    bool written;
};

class RecordVerdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(RecordVerdict, EveryEndLeavesARecord)
{
    const VerdictCase c = GetParam();
    RecordBench b;
    c.arrange(b);
    b.calibrate();
    const sourcecal::RecordHistory history = b.history();
    ASSERT_EQ(history.records.size(), 1u) << testing::PrintToString(history.errors);
    const CalibrationRecord& r = history.records.front();
    EXPECT_EQ(r.verdict, c.verdict);
    // An empty list counts as nothing written, and the test for it keeps front() from being called
    // on one.
    EXPECT_EQ(!r.factors.empty() && r.factors.front().writtenAt0Db.has_value(), c.written);
}

// The written flag tells where a run ended. A dead attenuator step is found only by the check
// after the write, so that record fails with its factors written; the 5 dB cable loss goes past
// the 2 dB limit while measuring, and no factor is written.
INSTANTIATE_TEST_SUITE_P(
    Ends, RecordVerdict,
    testing::Values(
        VerdictCase{"DeadAttenuatorStep",
                    [](RecordBench& b) { b.t.bench.signalModel().truth().deadAttenuatorColumn = 3; }, "FAIL", true},
        VerdictCase{"ErrorBeyondTwoDecibels",
                    [](RecordBench& b) { b.t.bench.signalModel().setSensorCableLossAt1GHz(5); }, "FAIL", false},
        VerdictCase{"UserAborts",
                    [](RecordBench& b) {
                        // Aborts with three points plotted, which is still the measuring stage, so
                        // nothing has been written. The clock belongs to the bench, so the
                        // callback may hold the bench by reference.
                        b.t.clock.onPump([&b] {
                            if (b.window.plotted.size() == 3)
                                b.flags.RunAborted = true;
                        });
                    },
                    "ABORTED", false},
        // Abort while the factors are written or checked: the run goes to its end, but no pass.
        VerdictCase{"UserAbortsWhileChecking",
                    [](RecordBench& b) {
                        // The check starts after the write, hence ABORTED together with written
                        // factors. Before the first caption the list is empty and back() must not
                        // be reached.
                        b.t.clock.onPump([&b] {
                            if (!b.window.captions.empty() &&
                                b.window.captions.back() == "Checking the Cal Factors with the power meter")
                                b.flags.RunAborted = true;
                        });
                    },
                    "ABORTED", true},
        VerdictCase{"PowerMeterTimesOut",
                    [](RecordBench& b) {
                        // Only the fifth fetc? goes unanswered. An instrument that is silent says
                        // nothing about the source, so the verdict is neither FAIL nor ABORTED.
                        b.t.bench.setFault(kPowerMeterAddress,
                                           {.kind = sim::FaultKind::NoReply, .header = "fetc?", .nth = 5, .times = 1});
                    },
                    "INCOMPLETE", false}),
    testing_support::CaseName());

// The history shows the last runs of one source and port, oldest first, and names a record it
// cannot read instead of hiding it.
TEST(CalibrationRecord, HistoryKeepsTheLastRunsOfOneSourceAndPort)
{
    RecordBench b;
    for (int run = 0; run < 3; ++run)
        ASSERT_EQ(b.calibrate(1, kRfInOut), RunOutcome::Completed);
    // Starts at 09:03, later than the three of source 1; it would be among the last two if the
    // history did not go by source.
    ASSERT_EQ(b.calibrate(2, kRfInOut), RunOutcome::Completed);
    const std::filesystem::path folder =
        sourcecal::RecordFolder(b.folder.path(), b.t.record.InstrSerial[instrument::kTestSet]);

    const sourcecal::RecordHistory lastTwo = b.history(1, "RF IN/OUT", 2);
    ASSERT_EQ(lastTwo.records.size(), 2u);
    EXPECT_EQ(lastTwo.records[0].started, "2026-12-13T09:01:00");
    EXPECT_EQ(lastTwo.records[1].started, "2026-12-13T09:02:00");
    EXPECT_EQ(b.history(2).records.size(), 1u);
    EXPECT_TRUE(b.history(1, "RF OUT ONLY").records.empty());

    std::string text;
    ASSERT_TRUE(platform::ReadWholeFile(folder / "20261213-090100-source1-rfinout.json", &text));
    // The first 200 characters end inside the JSON object, so the file is still there under its
    // name but no longer parses.
    ASSERT_TRUE(platform::ReplaceFile(folder / "20261213-090100-source1-rfinout.json", text.substr(0, 200)));
    const sourcecal::RecordHistory damaged = b.history();
    // The damaged record leaves the list of source 1, three down to two, and turns up in errors
    // instead.
    EXPECT_EQ(damaged.records.size(), 2u);
    ASSERT_EQ(damaged.errors.size(), 1u);
    EXPECT_NE(damaged.errors.front().find("20261213-090100-source1-rfinout.json"), std::string::npos)
        << damaged.errors.front();
}

// A standard past its due date is named before the calibration touches anything; "No" stops it
// with the test set's files as they were and no record.
TEST(CalibrationRecord, AStandardPastItsDueDateStopsTheCalibrationWhenTheEngineerSaysSo)
{
    RecordBench b;
    // Place 1 is the power sensor. The run takes place on 2026-12-13, so this standard has been
    // overdue for a day.
    b.standards[1].dueDate = "2026-12-12";
    b.t.prompter.queue(platform::Answer::No);
    b.t.bench.transcript().clear();
    EXPECT_EQ(b.calibrate(), RunOutcome::Stopped);
    ASSERT_EQ(b.t.prompter.shown().size(), 1u);
    EXPECT_NE(b.t.prompter.lastText().find("calibration was due 2026-12-12"), std::string::npos);
    EXPECT_TRUE(b.history().records.empty());
    for (const std::string& write : b.t.writes(kTestSetAddress))
        EXPECT_EQ(platform::toLower(write).find("cal:data"), std::string::npos) << write;
}

}  // namespace

namespace {

// The few fields that finding and naming a record need, with no factors or readings; a test adds
// those it is about.
sourcecal::CalibrationRecord calibrationAt(const std::string& started, int source)
{
    sourcecal::CalibrationRecord record;
    record.started = started;
    record.source = source;
    record.port = "RF IN/OUT";
    record.testSetSerial = "US44010123";
    record.verdict = "PASS";
    return record;
}

// Sets no source: which one was verified is told by the group of each point added later, such as
// RF Source 1, RF IN/OUT.
results::RunRecord verificationAt(const std::string& started)
{
    results::RunRecord record;
    record.kind = results::RunKind::SourceVerification;
    record.started = started;
    record.instruments.testSetSerial = "US44010123";
    record.verdict = "PASS";
    return record;
}

// The source certificate is of the newest run: a calibration, or a verification after it; of two
// calibrations started in one second (both sources in one sequence), the last of the history.
TEST(SourceCertificate, IsOfTheNewestRun)
{
    results::CertificateIssue issue;
    issue.engineer = "A. Engineer";
    testing_support::TempFolder data;
    EXPECT_FALSE(sourcecal::LatestSourceSubject(data.path(), "US44010123"));

    ASSERT_TRUE(sourcecal::WriteRecord(data.path(), calibrationAt("2026-12-13T09:00:00", 1)).ok);
    // The same second as the record above; the source in the file name keeps it from taking that
    // record's place.
    ASSERT_TRUE(sourcecal::WriteRecord(data.path(), calibrationAt("2026-12-13T09:00:00", 2)).ok);
    const std::optional<results::CertificateSubject> calibration =
        sourcecal::LatestSourceSubject(data.path(), "US44010123");
    ASSERT_TRUE(calibration);
    EXPECT_EQ(calibration->run, "US44010123/2026-12-13T09:00:00/Source calibration, RF Source 2, RF IN/OUT");
    const results::Certificate calibrated = calibration->make(issue);
    EXPECT_EQ(calibrated.title, "Certificate of Calibration");

    ASSERT_TRUE(results::WriteRunRecord(data.path(), verificationAt("2026-12-13T10:00:00")).ok);
    const std::optional<results::CertificateSubject> verification =
        sourcecal::LatestSourceSubject(data.path(), "US44010123");
    ASSERT_TRUE(verification);
    EXPECT_EQ(verification->run, "US44010123/2026-12-13T10:00:00/Source verification");
    EXPECT_EQ(verification->make(issue).title, "Certificate of Verification");
}

// A calibration record damaged in part is named with its key; one made before the later keys
// (standards, options, model, program, budget, UTC offset) were kept reads without them.
TEST(CalibrationRecord, ADamagedRecordIsNamedWithItsKeyAndAnOlderOneReads)
{
    // Written out as text, so that the keys are just those given here. foundAt0dB is null, which
    // stands for a factor not measured and is no damage.
    const std::string older = R"({"format": 1, "started": "2026-01-05T09:00:00", "source": 2, "port": "RF OUT ONLY",
        "testSet": {"serial": "US1", "firmware": "A.01"}, "powerMeter": "", "sensor": "",
        "limits": {"acquisitionDb": 2, "verificationDb": 0.5},
        "factors": [{"frequencyMHz": 400, "foundAt0dB": null, "foundAt10dB": 0.1, "writtenAt0dB": 0.2,
                     "writtenAt10dB": 0.3}],
        "verification": [{"frequencyMHz": 400, "levelDbm": -20, "readingDbm": -20.1, "errorDb": -0.1}],
        "verdict": "PASS"})";
    const sourcecal::RecordRead read = sourcecal::ParseRecord(older, "c.json");
    ASSERT_TRUE(read.record) << read.error;
    EXPECT_EQ(read.record->source, 2);
    EXPECT_FALSE(read.record->budget);
    EXPECT_TRUE(read.record->standards.empty());
    EXPECT_EQ(read.record->testSetModel, "");
    EXPECT_FALSE(read.record->factors[0].foundAt0Db);

    // Entry i is a text to find in the older record and what takes its place; entry i of keys is
    // the complaint it must cause. In turn: a number in quotes, a key left out, a fraction where a
    // whole number belongs, and a word for a number.
    const std::pair<std::string, std::string> damaged[] = {
        {"\"writtenAt0dB\": 0.2", "\"writtenAt0dB\": \"0.2\""},
        {"\"readingDbm\": -20.1, ", ""},
        {"\"levelDbm\": -20", "\"levelDbm\": -20.5"},
        {"\"source\": 2", "\"source\": \"two\""},
    };
    const char* keys[] = {"the key \"factors[0].writtenAt0dB\" is not a number",
                          "the key \"verification[0].readingDbm\" is missing",
                          "the key \"verification[0].levelDbm\" is not a whole number",
                          "the key \"source\" is not a number"};
    for (std::size_t i = 0; i < std::size(damaged); ++i) {
        // Each damage is done to a fresh copy, so one complaint cannot hide another.
        std::string text = older;
        const std::size_t at = text.find(damaged[i].first);
        // Stops here if the text is not found: replace would throw on npos.
        ASSERT_NE(at, std::string::npos) << damaged[i].first;
        text.replace(at, damaged[i].first.size(), damaged[i].second);
        const sourcecal::RecordRead bad = sourcecal::ParseRecord(text, "c.json");
        EXPECT_FALSE(bad.record) << keys[i];
        EXPECT_EQ(bad.error, std::string("c.json: a damaged calibration record: ") + keys[i] + ".");
    }
}

// The source as found is the verification of the same source and port made after the calibration
// before this one; without one, the factors the earlier calibration wrote, with a note that no
// as-found measurement was made.
TEST(SourceCertificate, AsFoundIsTheVerificationBeforeOrTheFactorsHeld)
{
    testing_support::TempFolder data;
    sourcecal::CalibrationRecord earlier = calibrationAt("2026-12-10T09:00:00", 1);
    // In order: MHz, found at 0 and 10 dB, written at 0 and 10 dB. Found and written differ by
    // 0.01, so the certificate shows which pair it took.
    earlier.factors = {{400, 0.7, 0.8, 0.71, 0.81}};
    ASSERT_TRUE(sourcecal::WriteRecord(data.path(), earlier).ok);
    results::RunRecord before = verificationAt("2026-12-09T09:00:00");  // before the earlier calibration
    before.points = {{"RF Source 1, RF IN/OUT", "400 MHz, -20 dBm", 400.0, -20.0, -20.3, -0.3, -1.0, 1.0, "dBm",
                      "PASS", true, {-20.3}}};
    ASSERT_TRUE(results::WriteRunRecord(data.path(), before).ok);
    // In the right span of time, between the two calibrations, but its point belongs to source 2,
    // so it must be passed over.
    results::RunRecord otherSource = verificationAt("2026-12-12T09:00:00");
    otherSource.points = before.points;
    otherSource.points[0].group = "RF Source 2, RF IN/OUT";
    ASSERT_TRUE(results::WriteRunRecord(data.path(), otherSource).ok);
    sourcecal::CalibrationRecord calibration = calibrationAt("2026-12-13T09:00:00", 1);
    // The factor at 10 dB was not found, and the certificate has to show a dash for it and not a
    // zero.
    calibration.factors = {{400, 0.8, std::nullopt, 0.81, 0.91}};
    ASSERT_TRUE(sourcecal::WriteRecord(data.path(), calibration).ok);

    // Given no earlier data the certificate says that none is recorded, although the folder holds
    // some: it goes by its arguments, and looking things up is AsFoundFor's part.
    const results::Certificate none = sourcecal::CalibrationCertificate(calibration, {}, {});
    EXPECT_EQ(none.tables.at(0).rows, (std::vector<std::vector<std::string>>{
                                          {"No as-found measurement was made: the calibration measures the source with "
                                           "its correction off, so the errors it had before are not known. No earlier "
                                           "calibration of this source and port is recorded."}}));

    // Neither verification fits: that of 9 December is older than the calibration of the 10th,
    // that of 12 December is of the other source. The earlier calibration is left to fall back on.
    sourcecal::AsFound found = sourcecal::AsFoundFor(data.path(), calibration);
    EXPECT_FALSE(found.verification);
    ASSERT_TRUE(found.previous);
    EXPECT_EQ(found.previous->started, "2026-12-10T09:00:00");
    const results::Certificate held = sourcecal::CalibrationCertificate(calibration, found, {});
    ASSERT_EQ(held.tables.size(), 3u);
    EXPECT_EQ(held.tables[0].title, "As found");
    ASSERT_EQ(held.tables[0].rows.size(), 2u);
    EXPECT_EQ(held.tables[0].rows[0].at(0).rfind("No as-found measurement was made", 0), 0u);
    EXPECT_NE(held.tables[0].rows[0].at(0).find("as the calibration of 2026-12-10 wrote them:"), std::string::npos);
    // The written 0.71 and 0.81 and not the found 0.7 and 0.8, as the written ones are what the
    // test set was given.
    EXPECT_EQ(held.tables[0].rows[1], (std::vector<std::string>{"400.0", "0.710", "0.810"}));
    EXPECT_EQ(held.tables[1].title, "Calibration: cal factors measured and written");
    EXPECT_EQ(held.tables[1].rows, (std::vector<std::vector<std::string>>{{"400.0", "0.800", "-", "0.810", "0.910"}}));
    EXPECT_EQ(held.tables[2].title, "As left: the source checked after the new factors");

    results::RunRecord verified = verificationAt("2026-12-12T10:00:00");
    verified.points = before.points;
    // Reading and error go together: -19.05 dBm against -20 dBm is 0.95 dB, which leaves 0.05 dB
    // to the limit.
    verified.points[0].error = 0.95;
    verified.points[0].reading = -19.05;
    ASSERT_TRUE(results::WriteRunRecord(data.path(), verified).ok);
    found = sourcecal::AsFoundFor(data.path(), calibration);
    ASSERT_TRUE(found.verification);
    EXPECT_EQ(found.verification->started, "2026-12-12T10:00:00");
    const results::Certificate measured = sourcecal::CalibrationCertificate(calibration, found, {});
    ASSERT_EQ(measured.tables.size(), 3u);
    EXPECT_EQ(measured.tables[0].title, "As found: the source verified before the calibration (2026-12-12 10:00:00)");
    // Errors against limits with both decisions: 0.95 dB is within U of the 1 dB limit.
    EXPECT_EQ(measured.tables[0].rows.at(1).at(3), "0.950");
    EXPECT_EQ(measured.tables[0].rows.at(1).back(), "Conditional pass");
}

// Whether the factors were stored is told the record after the store question; a certificate of
// factors never stored says so in its verdict and departures and states no as-left source.
TEST(SourceCertificate, OfFactorsNeverStoredStatesNoAsLeft)
{
    RecordBench b;
    ASSERT_EQ(b.calibrate(), RunOutcome::Completed);
    EXPECT_FALSE(b.history().records.at(0).factorsStored.has_value());  // nobody asked yet
    // The order counts: both passes use one run and one record file, and the second needs the
    // answer false already given by the first.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored" : "not stored");
        if (!stored) {
            b.run->RecordStored(false);
        } else {
            // Told once per run: a later answer is for the runs after it.
            b.run->RecordStored(true);
            EXPECT_EQ(b.history().records.at(0).factorsStored, false);
            // The run takes no second answer, so the stored state is put into the file itself, at
            // the place the run's end names.
            CalibrationRecord record = b.history().records.at(0);
            record.factorsStored = true;
            ASSERT_TRUE(sourcecal::RewriteRecord(*b.run->end().record, record));
        }
        const CalibrationRecord record = b.history().records.at(0);
        // An optional with no value is not equal to false, so a record nobody answered for fails
        // here too.
        ASSERT_EQ(record.factorsStored, stored);
        const results::Certificate certificate = sourcecal::CalibrationCertificate(record, {}, {});
        // Looks a field up by name; a missing one gives a marker text, so the comparison fails and
        // shows it.
        const auto field = [&certificate](const std::string& name) {
            for (const auto& [n, value] : certificate.fields)
                if (n == name)
                    return value;
            return std::string("<none>");
        };
        std::vector<std::string> titles;
        for (const results::CertificateTable& table : certificate.tables)
            titles.push_back(table.title);
        if (stored) {
            EXPECT_EQ(field("Verdict of the run"), "PASS");
            EXPECT_EQ(field("Departures from the method"), "None");
            // The as-left table comes last and is there only for stored factors, as is the plot.
            EXPECT_EQ(titles.back(), "As left: the source checked after the new factors");
            EXPECT_TRUE(certificate.plot.has_value());
        } else {
            EXPECT_EQ(field("Verdict of the run"), "PASS (the new cal factors were not stored)");
            // A run that kept to its method departs from it only in this.
            EXPECT_EQ(field("Departures from the method"),
                      "The new cal factors were not stored in the test set's non-volatile memory: they were in use "
                      "only until it was next switched off, so the source was not left as the check after them "
                      "found it, and no as-left state is stated.");
            EXPECT_EQ(titles, (std::vector<std::string>{"As found", "Calibration: cal factors measured and written"}));
            EXPECT_FALSE(certificate.plot.has_value());
        }
    }
}

}  // namespace
