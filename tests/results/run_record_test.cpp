/*
 * Takes a run record through everything that happens to it: turned into JSON and parsed back,
 * written to files under a data folder and searched for the latest of a kind, and flattened to CSV
 * with a certificate's fields. The tests that need a record start from the one sampleRecord
 * builds, change a field or a piece of its JSON, and compare whole records by equality, so a field
 * lost on the way makes them fail. Parsing hands back either a record or an error that begins with
 * the name passed in. Tests that write to disk make their own temporary folder, so their records
 * cannot meet.
 */
#include "csv_reader.h"
#include "platform/text_file.h"
#include "results/record_csv.h"
#include "results/record_files.h"
#include "results/run_record.h"
#include "temp_folder.h"
#include "test_bench.h"
#include "write_step_faults.h"

#include <gtest/gtest.h>

#include <charconv>

namespace {

using results::RunPoint;

// A record with what makes formats go wrong: commas and quotes in identities, a point without a
// reading, one-sided limits, numbers that have no short decimal form.
results::RunRecord sampleRecord()
{
    results::RunRecord record;
    record.kind = results::RunKind::PowerMeterVerification;
    record.started = "2026-12-14T09:05:07";
    record.utcOffset = "-05:30";
    record.program = "Linkwright 1.4.0";
    record.instruments = {"T530 K3101 (GSM Mobile)", "US44010123", "A.07.12", "003,004",
                          "Vantor Instruments,VP4418,MY41001234,A1.05.00", "VS8481 \"H\" MY1234",
                          "Vantor Instruments,VG4433,US38440567,B.03.10"};
    // The sensor has no due date and no certificate, so the CSV test can see how a standard with
    // gaps is written.
    record.standards = {{"Power meter", "VP4418", "MY41001234", "2027-03-31", "In date", "C-17"},
                        {"Power sensor", "VS8481", "MY1234", "", "Not listed"}};
    // The terms are computed from the same sensor figures and reflection that stand beside them;
    // change a figure here and it must change in both places, or the record contradicts itself.
    record.budget = results::PowerBudgetBasis{"VS8481", {3.0, 0.5, 0.1, true}, "power splitter", 0.04,
                                              results::FixedPowerTerms({3.0, 0.5, 0.1, true}, 0.04)};
    // As a double, 0.1 + 0.2 is 0.30000000000000004, so a format that rounds to fewer digits than
    // a double needs loses it. The closing 3 is the point's judged decimals, which the other two
    // points leave unset.
    record.points = {
        RunPoint{"RF Power", "RF Power, 900 MHz, -10 dBm", 900.0, -10.0, -10.0123456789, -0.0123456789, -1.0, 1.0,
                 "dBm", "PASS", true, {-10.01, -10.0146913578, 0.1 + 0.2}, 3},
        RunPoint{"RF Power", "RF Power, 1800 MHz", 1800.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                 0.5, "dB", "FAIL", false, {}},
        RunPoint{"Loopback Path Loss", "Path Loss, 1000 MHz", 1000.0, std::nullopt, 20.47, std::nullopt, 12.0,
                 std::nullopt, "dB", "PASS", false, {}},
    };
    record.verdict = "FAIL";
    return record;
}

// Equality is exact, with no tolerance on the numbers, so the JSON must carry enough digits to
// give back the same doubles and must keep an absent value apart from zero.
TEST(RunRecord, JsonReadsBackTheSameRecord)
{
    const results::RunRecord record = sampleRecord();
    const results::RunRecordRead read = results::ParseRunRecord(results::RunRecordJson(record), "r.json");
    ASSERT_TRUE(read.record) << read.error;
    EXPECT_EQ(*read.record, record);
}

TEST(RunRecord, WhatIsNotARunRecordIsNamed)
{
    struct Case {
        std::string text;
        // Only the beginning of the message: the first case goes on with the reason the text did
        // not parse, which is not pinned here.
        std::string error;
    } cases[] = {
        {"{", "r.json: not a run record ("},
        {R"({"format": 1, "source": 1, "verdict": "PASS"})", "r.json: a run record of a format this program does not know."},
        {R"({"format": 1, "record": "run", "kind": "toaster"})", "r.json: a run record of an unknown kind (\"toaster\")."},
    };
    for (const Case& c : cases) {
        const results::RunRecordRead read = results::ParseRunRecord(c.text, "r.json");
        EXPECT_FALSE(read.record) << c.text;
        EXPECT_EQ(read.error.substr(0, c.error.size()), c.error) << c.text;
    }
}

TEST(RunRecord, WrittenBesideTheCalibrationRecordsUnderItsStartAndKind)
{
    testing_support::TempFolder data;
    const results::RunRecord record = sampleRecord();
    ASSERT_TRUE(results::WriteRunRecord(data.path(), record).ok);
    ASSERT_TRUE(results::WriteRunRecord(data.path(), record).ok);  // the same second: both kept
    // The folder is named after the test set's serial number, the same one LatestRunRecord is
    // asked for further down.
    const auto folder = data.path() / "Calibration records" / "US44010123";
    // The start 2026-12-14T09:05:07 loses its separators and becomes 20261214-090507, followed by
    // the kind. The second record of that second gets -2 rather than replacing the first.
    for (const char* name : {"20261214-090507-powermeter.json", "20261214-090507-powermeter-2.json"}) {
        EXPECT_TRUE(results::IsRunRecordFile(folder / name)) << name;
        std::string text;
        ASSERT_TRUE(platform::ReadWholeFile(folder / name, &text)) << name;
        EXPECT_EQ(*results::ParseRunRecord(text, name).record, record);
    }
    EXPECT_FALSE(results::IsRunRecordFile(folder / "20261214-090507-source1-rfinout.json"));
}

// A record the disk has no room for is named by its full path in what the engineer is told.
TEST(RunRecord, OneThatCannotBeWrittenIsNamedByItsFullPath)
{
    testing_support::TempFolder data;
    // Declared outside the block so that the result outlives the fault object, which is destroyed
    // at the closing brace, before the checks look at the folder.
    platform::WriteResult written;
    {
        const testing_support::WriteStepFaults full(1);
        written = results::WriteRunRecord(data.path(), sampleRecord());
    }
    ASSERT_FALSE(written);
    const auto file = data.path() / "Calibration records" / "US44010123" / "20261214-090507-powermeter.json";
    // Finding the text at position 0 makes this a test of how the message starts; the reason after
    // the colon is left open.
    EXPECT_EQ(written.error.rfind(file.string() + " could not be written: ", 0), 0u) << written.error;
    // A failed write must leave nothing under the record's name, where a later search could take
    // it for a finished record.
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The newest record of a kind is what a certificate is made from; none of the kind: nothing.
TEST(RunRecord, LatestOfAKindIsTheNewestOfIt)
{
    testing_support::TempFolder data;
    results::RunRecord older = sampleRecord();
    results::RunRecord newer = sampleRecord();
    newer.started = "2026-12-14T10:00:00";
    newer.verdict = "PASS";
    results::RunRecord other = sampleRecord();
    other.kind = results::RunKind::Option003;
    // The newest of the three, but of another kind: a search that took the newest file first and
    // looked at its kind afterwards would miss the power meter record of 10:00.
    other.started = "2026-12-14T11:00:00";
    for (const results::RunRecord& record : {older, newer, other})
        ASSERT_TRUE(results::WriteRunRecord(data.path(), record).ok);
    EXPECT_EQ(results::LatestRunRecord(data.path(), "US44010123", results::RunKind::PowerMeterVerification), newer);
    EXPECT_EQ(results::LatestRunRecord(data.path(), "US44010123", results::RunKind::Option003), other);
    EXPECT_EQ(results::LatestRunRecord(data.path(), "US44010123", results::RunKind::Burstwise), std::nullopt);
}

// Its start as the record names it: local time, the month counted from 1.
TEST(RunRecord, TimeStampIsTheLocalTimeWritten)
{
    // std::tm counts months from 0, so December is held as 11 and has to come out as 12.
    EXPECT_EQ(results::RecordTimeStamp(testing_support::DecemberThirteenth(9, 5, 7)), "2026-12-13T09:05:07");
}

// Reads a number without regard to the locale and requires the whole text to be used, so "1.5x"
// fails the check. Empty text would pass it and read as 0, which is why optionalParsed deals with
// that first.
double parsed(const std::string& text)
{
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
    return value;
}

// An empty cell stands for a value the point does not have, which must not turn into a zero.
std::optional<double> optionalParsed(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<double>(parsed(text));
}

// The start's offset from UTC as the local time's clock gives it, east and west, in hours and minutes.
TEST(RunRecord, UtcOffsetIsWrittenInHoursAndMinutes)
{
    // Seconds east of UTC: 19800 is 5 hours and 1800 seconds, so +05:30. For -12600 the sign
    // belongs to the whole offset: 3 hours and 30 minutes behind give -03:30, with no second sign
    // on the minutes.
    const std::pair<long, const char*> cases[] = {
        {0, "+00:00"}, {3600, "+01:00"}, {19800, "+05:30"}, {-12600, "-03:30"}, {-36000, "-10:00"}, {45900, "+12:45"}};
    for (const auto& [seconds, text] : cases) {
        std::tm local{};
        local.tm_gmtoff = seconds;
        EXPECT_EQ(results::RecordUtcOffset(local), text) << seconds;
    }
}

// Read back by an ordinary CSV reader, every row gives back its point exactly, the run's fields
// as written, and its certificate's: U and the guarded decision as the certificate gives them.
TEST(RunRecord, CsvRoundTripsEveryPointWithItsCertificate)
{
    const results::RunRecord record = sampleRecord();
    const results::IssuedCertificate certificate{"000018", "run", "000017", "2026-12-15", "A. Engineer",
                                                 {"R. Quality", "Quality manager"}, "Acme", "US44010123",
                                                 "At the laboratory", 23.0, 45.0};
    const auto rows = testing_support::ParseCsv(results::RunRecordCsv(record, certificate, {}));
    // One row of headings, then one row for each point, so point r stands in row r + 1.
    ASSERT_EQ(rows.size(), record.points.size() + 1);
    EXPECT_EQ(rows[0], results::kRunRecordCsvColumns);
    const results::PowerBudgetBasis basis = *record.budget;
    for (std::size_t r = 0; r < record.points.size(); ++r) {
        const std::vector<std::string>& row = rows[r + 1];
        ASSERT_EQ(row.size(), results::kRunRecordCsvColumns.size());
        EXPECT_EQ(row[0], "Power meter verification");
        // Columns 1 to 9 describe the run and are repeated on each point's row. The first of them
        // joins the start and its UTC offset into one time stamp.
        EXPECT_EQ((std::vector<std::string>(row.begin() + 1, row.begin() + 10)),
                  (std::vector<std::string>{"2026-12-14T09:05:07-05:30", record.program,
                                            record.instruments.testSetModel, record.instruments.testSetSerial,
                                            record.instruments.testSetFirmware, record.instruments.testSetOptions,
                                            record.instruments.powerMeter, record.instruments.sensor,
                                            record.instruments.generator}));
        // All standards share one cell, separated by semicolons. A missing due date is written as
        // "-", while a missing certificate is left out altogether.
        EXPECT_EQ(row[10], "Power meter VP4418 MY41001234 due 2027-03-31 (In date) certificate C-17; "
                           "Power sensor VS8481 MY1234 due - (Not listed)");
        EXPECT_EQ(row[11], "FAIL");
        // Rebuilds the point from columns 12 to 21 in the order of its fields. Whether it is a
        // sensor reading and its judged decimals have no column, so they are copied from the
        // original; otherwise the comparison below could not hold.
        RunPoint back{row[12],
                      row[13],
                      optionalParsed(row[14]),
                      optionalParsed(row[15]),
                      optionalParsed(row[16]),
                      optionalParsed(row[17]),
                      optionalParsed(row[18]),
                      optionalParsed(row[19]),
                      row[20],
                      row[21],
                      record.points[r].sensorReading,
                      {},
                      record.points[r].judgedDecimals};
        // Splits the readings at single blanks. After the last one find gives npos, which min
        // turns into the end of the cell, so the loop stops there; an empty cell gives no
        // readings.
        for (std::size_t at = 0, next; at < row[22].size(); at = next + 1) {
            next = std::min(row[22].find(' ', at), row[22].size());
            back.readings.push_back(parsed(row[22].substr(at, next - at)));
        }
        EXPECT_EQ(back, record.points[r]) << "row " << r + 1;
        // The expected U and decision come from judging the original point against the record's
        // own budget, so this checks that the CSV agrees with the judgement, whatever its figures
        // are.
        const results::PointJudgement judged = results::JudgePoint(record.points[r], basis);
        EXPECT_EQ(optionalParsed(row[23]), judged.expandedDb) << "row " << r + 1;
        EXPECT_EQ(row[24], judged.decision) << "row " << r + 1;
        EXPECT_EQ((std::vector<std::string>(row.begin() + 25, row.end())),
                  (std::vector<std::string>{"000018", "000017", "A. Engineer", "R. Quality, Quality manager"}));
    }
    // The first point is judged against its three sensor readings; the others are not.
    EXPECT_EQ(rows[1][24], "Conditional pass");
    // Two ways of having no U are told apart: the second point has no reading at all, while the
    // third has one that was not judged against the sensor.
    EXPECT_EQ(rows[2][23], "");
    EXPECT_EQ(rows[2][24], "No reading");
    EXPECT_EQ(rows[3][24], "-");
    // Without a certificate the certificate's columns are empty.
    EXPECT_EQ(testing_support::ParseCsv(results::RunRecordCsv(record, std::nullopt, {}))[1][25], "");
}

// A record damaged in part is refused with its file and the key that is wrong, never read as a
// run with fewer points or a reading of none.
TEST(RunRecord, ADamagedRecordIsNamedWithItsKey)
{
    const std::string whole = results::RunRecordJson(sampleRecord());
    // Damages a copy of the good JSON at the first place the text occurs, which is why the errors
    // below name points[0] and standards[0]. Text that is not found fails the test, so a change in
    // the JSON's layout cannot turn a case into a test of an undamaged record.
    const auto replaced = [&whole](const std::string& from, const std::string& to) {
        std::string text = whole;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Case {
        std::string text;
        std::string damage;
    } cases[] = {
        {replaced("\"reading\": -10.0123456789", "\"reading\": \"-10.01\""),
         "the key \"points[0].reading\" is not a number"},
        {replaced("\"unit\": \"dBm\",", ""), "the key \"points[0].unit\" is missing"},
        {replaced("\"points\": [", "\"spots\": ["), "the key \"points\" is missing"},
        {replaced("\"testSetSerial\": \"US44010123\"", "\"testSetSerial\": 44010123"),
         "the key \"instruments.testSetSerial\" is not a text"},
        {replaced("\"sensorReflection\": 0.1", "\"sensorReflection\": null"),
         "the key \"budget.sensorReflection\" is not a number"},
        {replaced("\"status\": \"In date\"", "\"state\": \"In date\""),
         "the key \"standards[0].status\" is missing"},
    };
    for (const Case& c : cases) {
        const results::RunRecordRead read = results::ParseRunRecord(c.text, "r.json");
        EXPECT_FALSE(read.record) << c.damage;
        // The whole message is compared here, with the key given as its path from the top of the
        // record.
        EXPECT_EQ(read.error, "r.json: a damaged run record: " + c.damage + ".");
    }
    // Keys a later version added may be missing from an older record.
    std::string older = whole;
    for (const char* key : {"\"utcOffset\": \"-05:30\",", "\"certificate\": \"C-17\","}) {
        const std::size_t at = older.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        // The trailing comma goes with the key, so what remains is still valid JSON and only the
        // missing key is tested.
        older.erase(at, std::string(key).size());
    }
    const results::RunRecordRead read = results::ParseRunRecord(older, "r.json");
    ASSERT_TRUE(read.record) << read.error;
    // An absent key of this sort reads as empty text, unlike a missing unit or status, which gets
    // the record refused.
    EXPECT_EQ(read.record->utcOffset, "");
    EXPECT_EQ(read.record->standards[0].certificate, "");
}

}  // namespace
