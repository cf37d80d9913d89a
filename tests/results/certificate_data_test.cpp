// A certificate's data is right for the run it certifies: the expanded uncertainty of each sensor
// reading as the budget gives it by hand, the guarded decision that follows, and the notes that
// stand out (conditional results, standards not in date, the budget only when a meter took part).
#include "case_name.h"
#include "results/certificate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using results::RunRecord;

// A power meter verification with one sensor reading 0.9 dB into its ±1 dB limits, of three
// readings; its budget by hand (as the budget's own test works it): U = 0.159 dB.
RunRecord meterRun()
{
    RunRecord record;
    record.kind = results::RunKind::PowerMeterVerification;
    record.started = "2026-12-13T09:00:00";
    record.verdict = "PASS";
    record.instruments.testSetSerial = "US44010123";
    record.instruments.powerMeter = "Vantor Instruments,VP4418,MY41001234,A1.05.00";
    record.instruments.sensor = "VP8482A MY99000001";
    record.standards = {{"Power meter", "VP4418", "MY41001234", "2027-03-31", "In date"}};
    results::RunPoint point{"TX power", "Error at 1000 MHz", 1000.0, -10.0, -10.0, 0.0, -1.0, 1.0, "dB", "PASS", true,
                            {-10.00, -10.02, -9.98}};
    record.points = {point};
    return record;
}

results::CertificateIssue issue()
{
    results::CertificateIssue i{"A. Engineer", "2026-12-14", "Linkwright", {}};
    i.metrology.sensors = {{"VP8482A", 2.0, 1.0, 0.05}};
    i.metrology.sourceReflection = 0.2;
    return i;
}

struct CertificateCase {
    const char* name;
    std::function<void(RunRecord&)> change;
    std::vector<std::string> row;  // the point's cells
    std::vector<std::string> notesAfterTheRule;
    double plottedLimit = 1.0;  // 0: none drawn
};

const std::string kBudgetNote =
    "Uncertainty budget of a power reading (k = 2): sensor calibration factor 2 % (normal, k = 2), linearity 1 % "
    "(rectangular), mismatch of source 0.2 and sensor 0.05 reflection coefficients (U-shaped), repeatability of the "
    "readings taken at the point (type A; none from a single reading).";
const std::string kConditionalNote =
    "Some results lie within their expanded uncertainty of a limit: see the guarded decisions.";

class CertificateData : public testing::TestWithParam<CertificateCase> {};

TEST_P(CertificateData, IsRightForTheRun)
{
    RunRecord record = meterRun();
    GetParam().change(record);
    const results::Certificate certificate = results::RunCertificate(record, issue());
    ASSERT_EQ(certificate.tables.size(), 1u);
    const std::vector<std::vector<std::string>>& rows = certificate.tables[0].rows;
    ASSERT_EQ(rows.size(), 2u);  // the block's heading and the point
    EXPECT_EQ(rows[0], std::vector<std::string>{"TX power"});
    EXPECT_EQ(rows[1], GetParam().row);
    ASSERT_FALSE(certificate.notes.empty());
    EXPECT_EQ(certificate.notes[0].rfind("Decision rule: ILAC-G8:2009, guard band w = U (k = 2).", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(certificate.notes.begin() + 1, certificate.notes.end()),
              GetParam().notesAfterTheRule);
    ASSERT_TRUE(certificate.plot);
    const std::vector<std::pair<double, double>> plotted{{1000.0, record.points[0].error.value()}};
    EXPECT_EQ(certificate.plot->points, plotted);
    EXPECT_EQ(certificate.plot->limitDb, GetParam().plottedLimit);
}

const auto errorOf = [](double error) {
    return [error](RunRecord& r) {
        r.points[0].error = error;
        r.points[0].reading = -10.0 + error;
    };
};

INSTANTIATE_TEST_SUITE_P(
    Runs, CertificateData,
    testing::Values(
        CertificateCase{"WellInside", [](RunRecord&) {},
                        {"Error at 1000 MHz", "-10.0", "-10.000", "0.000", "-1.000", "1.000", "dB", "0.159", "PASS", "Pass"},
                        {kBudgetNote}},
        CertificateCase{"WithinUOfALimit", errorOf(0.9),
                        {"Error at 1000 MHz", "-10.0", "-9.100", "0.900", "-1.000", "1.000", "dB", "0.159", "PASS",
                         "Conditional pass"},
                        {kBudgetNote, kConditionalNote}},
        CertificateCase{"BeyondByLessThanU", errorOf(-1.1),
                        {"Error at 1000 MHz", "-10.0", "-11.100", "-1.100", "-1.000", "1.000", "dB", "0.159", "PASS",
                         "Conditional fail"},
                        {kBudgetNote, kConditionalNote}},
        // A meter without a sensor named still reads through one: the budget of the default
        // sensor (the one above) is stated.
        CertificateCase{"MeterWithoutASensorNamed", [](RunRecord& r) { r.instruments.sensor.clear(); },
                        {"Error at 1000 MHz", "-10.0", "-10.000", "0.000", "-1.000", "1.000", "dB", "0.159", "PASS", "Pass"},
                        {kBudgetNote}},
        CertificateCase{"NoMeter",
                        [](RunRecord& r) {
                            r.instruments.powerMeter.clear();
                            r.instruments.sensor.clear();
                            r.points[0].sensorReading = false;
                        },
                        {"Error at 1000 MHz", "-10.0", "-10.000", "0.000", "-1.000", "1.000", "dB", "-", "PASS", "-"},
                        {}},
        // Without limits nothing is decided or drawn; one limit is enough to decide against.
        CertificateCase{"NoLimits",
                        [](RunRecord& r) {
                            r.points[0].lower.reset();
                            r.points[0].upper.reset();
                        },
                        {"Error at 1000 MHz", "-10.0", "-10.000", "0.000", "-", "-", "dB", "0.159", "PASS", "-"},
                        {kBudgetNote},
                        0.0},
        CertificateCase{"LowerLimitOnly", [](RunRecord& r) { r.points[0].upper.reset(); },
                        {"Error at 1000 MHz", "-10.0", "-10.000", "0.000", "-1.000", "-", "dB", "0.159", "PASS", "Pass"},
                        {kBudgetNote}},
        CertificateCase{"StandardsNotInDate",
                        [](RunRecord& r) {
                            r.standards[0].status = "Past due";
                            r.standards[0].dueDate = "2026-01-31";
                            r.standards.push_back({"Power sensor", "VP8482A", "MY99000001", "", "Not listed"});
                        },
                        {"Error at 1000 MHz", "-10.0", "-10.000", "0.000", "-1.000", "1.000", "dB", "0.159", "PASS", "Pass"},
                        {kBudgetNote, "Power meter VP4418 MY41001234: its calibration was due 2026-01-31.",
                         "Power sensor VP8482A MY99000001: not listed among the bench's standards."}}),
    testing_support::CaseName());

}  // namespace
