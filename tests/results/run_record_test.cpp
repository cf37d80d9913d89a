#include "csv_reader.h"
#include "platform/text_file.h"
#include "results/record_files.h"
#include "results/run_record.h"
#include "temp_folder.h"
#include "test_bench.h"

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
    record.program = "Linkwright 1.4.0";
    record.instruments = {"T530 K3101 (GSM Mobile)", "US44010123", "A.07.12", "003,004",
                          "Vantor Instruments,VP4418,MY41001234,A1.05.00", "VS8481 \"H\" MY1234",
                          "Vantor Instruments,VG4433,US38440567,B.03.10"};
    record.standards = {{"Power meter", "VP4418", "MY41001234", "2027-03-31", "In date"},
                        {"Power sensor", "VS8481", "MY1234", "", "Not listed"}};
    record.points = {
        RunPoint{"RF Power", "RF Power, 900 MHz, -10 dBm", 900.0, -10.0, -10.0123456789, -0.0123456789, -1.0, 1.0,
                 "dBm", "PASS", true, {-10.01, -10.0146913578, 0.1 + 0.2}},
        RunPoint{"RF Power", "RF Power, 1800 MHz", 1800.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                 0.5, "dB", "FAIL", false, {}},
        RunPoint{"Loopback Path Loss", "Path Loss, 1000 MHz", 1000.0, std::nullopt, 20.47, std::nullopt, 12.0,
                 std::nullopt, "dB", "PASS", false, {}},
    };
    record.verdict = "FAIL";
    return record;
}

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
    const auto folder = data.path() / "Calibration records" / "US44010123";
    for (const char* name : {"20261214-090507-powermeter.json", "20261214-090507-powermeter-2.json"}) {
        EXPECT_TRUE(results::IsRunRecordFile(folder / name)) << name;
        std::string text;
        ASSERT_TRUE(platform::ReadWholeFile(folder / name, &text)) << name;
        EXPECT_EQ(*results::ParseRunRecord(text, name).record, record);
    }
    EXPECT_FALSE(results::IsRunRecordFile(folder / "20261214-090507-source1-rfinout.json"));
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
    EXPECT_EQ(results::RecordTimeStamp(testing_support::DecemberThirteenth(9, 5, 7)), "2026-12-13T09:05:07");
}

double parsed(const std::string& text)
{
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
    return value;
}

std::optional<double> optionalParsed(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<double>(parsed(text));
}

// Read back by an ordinary CSV reader, every row gives back its point exactly and the run's
// fields as written.
TEST(RunRecord, CsvRoundTripsEveryPoint)
{
    const results::RunRecord record = sampleRecord();
    const auto rows = testing_support::ParseCsv(results::RunRecordCsv(record));
    ASSERT_EQ(rows.size(), record.points.size() + 1);
    EXPECT_EQ(rows[0], results::kRunRecordCsvColumns);
    for (std::size_t r = 0; r < record.points.size(); ++r) {
        const std::vector<std::string>& row = rows[r + 1];
        ASSERT_EQ(row.size(), results::kRunRecordCsvColumns.size());
        EXPECT_EQ(row[0], "Power meter verification");
        EXPECT_EQ((std::vector<std::string>(row.begin() + 1, row.begin() + 10)),
                  (std::vector<std::string>{record.started, record.program, record.instruments.testSetModel,
                                            record.instruments.testSetSerial, record.instruments.testSetFirmware,
                                            record.instruments.testSetOptions, record.instruments.powerMeter,
                                            record.instruments.sensor, record.instruments.generator}));
        EXPECT_EQ(row[10], "Power meter VP4418 MY41001234 due 2027-03-31 (In date); "
                           "Power sensor VS8481 MY1234 due - (Not listed)");
        EXPECT_EQ(row[11], "FAIL");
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
                      {}};
        for (std::size_t at = 0, next; at < row[22].size(); at = next + 1) {
            next = std::min(row[22].find(' ', at), row[22].size());
            back.readings.push_back(parsed(row[22].substr(at, next - at)));
        }
        EXPECT_EQ(back, record.points[r]) << "row " << r + 1;
    }
}

}  // namespace
