// A certificate's data is right for the run it certifies: the expanded uncertainty of each value
// judged against a sensor reading as the budget gives it by hand, the guarded decision that
// follows (on the value as the run judged it), the notes that stand out, and the particulars a
// laboratory's certificate must carry.
#include "case_name.h"
#include "certificate_particulars.h"
#include "results/certificate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using results::RunRecord;

// A power meter verification with one value 0.0 dB inside its ±1 dB limits, judged against three
// sensor readings. Its budget by hand (as the budget's own test works it), the sensor fed by the
// splitter (Γ 0.1 by default): U = 0.121 dB.
RunRecord meterRun()
{
    RunRecord record;
    record.kind = results::RunKind::PowerMeterVerification;
    record.started = "2026-12-13T09:00:00";
    record.utcOffset = "+01:00";
    record.program = "Linkwright 1.4.0";
    record.verdict = "PASS";
    record.instruments.testSetModel = "T5300A";
    record.instruments.testSetSerial = "US44010123";
    record.instruments.powerMeter = "Vantor Instruments,VP4418,MY41001234,A1.05.00";
    record.instruments.sensor = "VP8482A MY99000001";
    record.standards = {{"Power meter", "VP4418", "MY41001234", "2027-03-31", "In date", "C-2025-0419"}};
    results::RunPoint point{"TX power", "Error at 1000 MHz", 1000.0, -10.0, -10.0, 0.0, -1.0, 1.0, "dBm", "PASS", true,
                            {-10.00, -10.02, -9.98}};
    record.points = {point};
    return record;
}

results::CertificateIssue issue()
{
    results::CertificateIssue i = testing_support::TestIssue("000017");
    i.metrology.uncertainty.sensors = {{"VP8482A", 2.0, 1.0, 0.05}};
    return i;
}

struct CertificateCase {
    const char* name;
    std::function<void(RunRecord&)> change;
    std::vector<std::string> row;  // the point's cells
    // The notes after the decision rule and the coverage statement, each by its start.
    std::vector<std::string> notesAfterTheRule;
    double plottedLimit = 1.0;  // 0: none drawn
    bool plotted = true;        // the error of a value judged against a sensor is plotted
};

const std::string kBudget = "Uncertainty budget of a power reading: sensor VP8482A";
const std::string kKeptBudget = "Uncertainty budget of a power reading, as kept with the run: sensor VP8482A";
const std::string kMadeBefore = "This record was made before the budget was kept with each run";
const std::string kDash = "A \"-\" in the U (k=2) column";
const std::string kConditional = "Some results lie within their expanded uncertainty of a limit";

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
    ASSERT_GE(certificate.notes.size(), 2u);
    EXPECT_EQ(certificate.notes[0].rfind("Decision rule: ILAC-G8:2009, guard band w = U (k = 2).", 0), 0u);
    EXPECT_NE(certificate.notes[1].find("coverage factor k = 2"), std::string::npos);
    EXPECT_NE(certificate.notes[1].find("about 95 %"), std::string::npos);
    const std::vector<std::string> notes(certificate.notes.begin() + 2, certificate.notes.end());
    ASSERT_EQ(notes.size(), GetParam().notesAfterTheRule.size()) << testing::PrintToString(notes);
    for (std::size_t n = 0; n < notes.size(); ++n)
        EXPECT_EQ(notes[n].substr(0, GetParam().notesAfterTheRule[n].size()), GetParam().notesAfterTheRule[n]);
    ASSERT_EQ(certificate.plot.has_value(), GetParam().plotted);
    if (!GetParam().plotted)
        return;
    ASSERT_EQ(certificate.plot->points.size(), 1u);
    EXPECT_EQ(certificate.plot->points[0].errorDb, record.points[0].error.value());
    EXPECT_EQ(certificate.plot->limitDb, GetParam().plottedLimit);
}

const auto errorOf = [](double error) {
    return [error](RunRecord& r) {
        r.points[0].error = error;
        r.points[0].reading = -10.0 + error;
    };
};

// A budget kept with the run whose U is exactly 0.1 dB, whatever the settings say.
const auto keptBudgetOfATenth = [](RunRecord& r) {
    r.budget = results::PowerBudgetBasis{"VP8482A", {}, "power splitter", 0.1, {{"All", "normal", 0.05, 1, 0.05}}};
    r.points[0].readings = {-10.0};
};

INSTANTIATE_TEST_SUITE_P(
    Runs, CertificateData,
    testing::Values(
        CertificateCase{"WellInside", [](RunRecord&) {},
                        {"Error at 1000 MHz", "-10.0", "-10.000 dBm", "0.000", "-1.000", "1.000", "dB", "0.121", "PASS",
                         "Pass"},
                        {kBudget, kMadeBefore}},
        CertificateCase{"WithinUOfALimit", errorOf(0.9),
                        {"Error at 1000 MHz", "-10.0", "-9.100 dBm", "0.900", "-1.000", "1.000", "dB", "0.121", "PASS",
                         "Conditional pass"},
                        {kBudget, kMadeBefore, kConditional}},
        CertificateCase{"BeyondByLessThanU", errorOf(-1.1),
                        {"Error at 1000 MHz", "-10.0", "-11.100 dBm", "-1.100", "-1.000", "1.000", "dB", "0.121",
                         "PASS", "Conditional fail"},
                        {kBudget, kMadeBefore, kConditional}},
        // The run judged the error as it printed it, to three decimals: 1.0004 is 1.000, on the
        // limit and inside it, and the guarded decision judges the same value.
        CertificateCase{"OnTheLimitAsTheRunRoundedIt",
                        [](RunRecord& r) {
                            errorOf(1.0004)(r);
                            r.points[0].judgedDecimals = 3;
                        },
                        {"Error at 1000 MHz", "-10.0", "-9.000 dBm", "1.000", "-1.000", "1.000", "dB", "0.121",
                         "PASS", "Conditional pass"},
                        {kBudget, kMadeBefore, kConditional}},
        // Unrounded, the same value is beyond the limit.
        CertificateCase{"JustBeyondTheLimitAsMeasured", errorOf(1.0004),
                        {"Error at 1000 MHz", "-10.0", "-9.000 dBm", "1.000", "-1.000", "1.000", "dB", "0.121",
                         "PASS", "Conditional fail"},
                        {kBudget, kMadeBefore, kConditional}},
        // The budget kept with the run rules, exactly U inside a limit passes and exactly U
        // outside is a conditional fail.
        CertificateCase{"ExactlyUInside",
                        [](RunRecord& r) {
                            keptBudgetOfATenth(r);
                            errorOf(0.9)(r);
                        },
                        {"Error at 1000 MHz", "-10.0", "-9.100 dBm", "0.900", "-1.000", "1.000", "dB", "0.100", "PASS",
                         "Pass"},
                        {kKeptBudget}},
        CertificateCase{"ExactlyUOutside",
                        [](RunRecord& r) {
                            keptBudgetOfATenth(r);
                            errorOf(-1.1)(r);
                        },
                        {"Error at 1000 MHz", "-10.0", "-11.100 dBm", "-1.100", "-1.000", "1.000", "dB", "0.100",
                         "PASS", "Conditional fail"},
                        {kKeptBudget, kConditional}},
        // An error that rounds to zero prints without a sign.
        CertificateCase{"NoNegativeZero", errorOf(-0.0001),
                        {"Error at 1000 MHz", "-10.0", "-10.000 dBm", "0.000", "-1.000", "1.000", "dB", "0.121", "PASS",
                         "Pass"},
                        {kBudget, kMadeBefore}},
        CertificateCase{"NotJudgedAgainstTheSensor",
                        [](RunRecord& r) {
                            r.instruments.powerMeter.clear();
                            r.instruments.sensor.clear();
                            r.points[0].sensorReading = false;
                        },
                        {"Error at 1000 MHz", "-10.0", "-10.000 dBm", "0.000", "-1.000", "1.000", "dB", "-", "PASS", "-"},
                        {kDash},
                        0.0,
                        false},
        // Without limits nothing is decided or drawn; one limit is enough to decide against.
        CertificateCase{"NoLimits",
                        [](RunRecord& r) {
                            r.points[0].lower.reset();
                            r.points[0].upper.reset();
                        },
                        {"Error at 1000 MHz", "-10.0", "-10.000 dBm", "0.000", "-", "-", "dB", "0.121", "PASS", "-"},
                        {kBudget, kMadeBefore},
                        0.0},
        CertificateCase{"LowerLimitOnly", [](RunRecord& r) { r.points[0].upper.reset(); },
                        {"Error at 1000 MHz", "-10.0", "-10.000 dBm", "0.000", "-1.000", "-", "dB", "0.121", "PASS",
                         "Pass"},
                        {kBudget, kMadeBefore}}),
    testing_support::CaseName());

// The budget's note names each term with its value and divisor, as a laboratory reviews it.
TEST(CertificateData, TheBudgetNoteGivesEveryTermWithItsDivisor)
{
    RunRecord record = meterRun();
    record.budget = results::BudgetBasisFor({{{"VP8482A", 2.0, 1.0, 0.05, true}}, 0.2, 0.1}, "VP8482A MY1", true);
    const std::vector<std::string> notes = results::RunCertificate(record, issue()).notes;
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes[2], "Uncertainty budget of a power reading, as kept with the run: sensor VP8482A with its "
                        "calibration factor known to 2 % (a data-sheet limit), linearity 1 %, reflection coefficient "
                        "0.05; the power splitter feeding it has a reflection coefficient of 0.1; Sensor calibration "
                        "factor (rectangular) 0.0877 dB \u00f7 \u221a3 = 0.0507 dB; Linearity (rectangular) 0.0436 dB "
                        "\u00f7 \u221a3 = 0.0252 dB; Mismatch (U-shaped) 0.0435 dB \u00f7 \u221a2 = 0.0308 dB; "
                        "repeatability of the readings taken at the point (type A; none from a single reading).");
}

std::string field(const results::Certificate& c, const std::string& name)
{
    const auto f = std::find_if(c.fields.begin(), c.fields.end(), [&name](const auto& p) { return p.first == name; });
    return f == c.fields.end() ? "<none>" : f->second;
}

// The particulars of an issued certificate, of a copy, of a correction and of a draft.
TEST(CertificateParticulars, NameTheLaboratoryTheItemTheMethodAndWhoAuthorisedIt)
{
    const results::Certificate c = results::RunCertificate(meterRun(), issue());
    EXPECT_EQ(field(c, "Laboratory"), "Bench Lab Ltd");
    EXPECT_EQ(field(c, "Address"), "1 Test Road, Testbury");
    EXPECT_EQ(field(c, "Certificate number"), "000017");
    EXPECT_EQ(field(c, "Replaces"), "<none>");
    EXPECT_EQ(field(c, "Customer"), "Acme Mobile Ltd");
    EXPECT_EQ(field(c, "Model"), "T5300A");
    EXPECT_EQ(field(c, "Method"),
              "LW-PMV, power measurement verification against a power meter, as Linkwright 1.4.0 performs it");
    EXPECT_EQ(field(c, "Departures from the method"), "None");
    EXPECT_EQ(field(c, "Place"), "At the laboratory");
    EXPECT_EQ(field(c, "Conditions"), "Temperature 23.0 \u00b0C (bounds 18 to 28 \u00b0C); relative humidity 45 % "
                                      "(bounds 20 to 80 %)");
    EXPECT_EQ(field(c, "Date of the work"), "2026-12-13 09:00:00 (UTC+01:00)");
    EXPECT_EQ(field(c, "Performed by"), "A. Engineer");
    EXPECT_EQ(field(c, "Authorised by"), "R. Quality, Quality manager");
    EXPECT_EQ(c.pageHeader, "Bench Lab Ltd \u2014 Certificate 000017");
    EXPECT_NE(c.footer.find("000017"), std::string::npos);
    ASSERT_GE(c.statements.size(), 3u);
    EXPECT_NE(c.statements[c.statements.size() - 3].find("Power meter VP4418 MY41001234, certificate C-2025-0419"),
              std::string::npos);
    EXPECT_EQ(c.statements[c.statements.size() - 2], "The results relate only to the item calibrated.");
    EXPECT_EQ(c.statements.back(), "End of certificate");

    results::CertificateIssue copy = issue();
    copy.copy = true;
    EXPECT_EQ(field(results::RunCertificate(meterRun(), copy), "Certificate number"),
              "000017 (copy of the certificate issued 2026-12-14)");

    results::CertificateIssue correction = issue();
    correction.number = "000018";
    correction.replaces = "000017";
    correction.temperatureC = 31.5;
    correction.humidityPercent.reset();
    const results::Certificate corrected = results::RunCertificate(meterRun(), correction);
    EXPECT_EQ(field(corrected, "Replaces"), "certificate 000017, which this certificate corrects");
    EXPECT_EQ(field(corrected, "Conditions"), "Temperature 31.5 \u00b0C \u2014 outside the laboratory's bounds of 18 "
                                              "to 28 \u00b0C; relative humidity not recorded");

    results::CertificateIssue draft = issue();
    draft.number.clear();
    draft.signatory.reset();
    RunRecord stopped = meterRun();
    stopped.verdict = "ABORTED";
    const results::Certificate drafted = results::RunCertificate(stopped, draft);
    EXPECT_EQ(drafted.pageHeader, "DRAFT \u2014 not authorised");
    EXPECT_EQ(field(drafted, "Authorised by"), "DRAFT \u2014 not authorised");
    EXPECT_EQ(field(drafted, "Certificate number").rfind("DRAFT \u2014 not authorised", 0), 0u);
    EXPECT_EQ(field(drafted, "Departures from the method").rfind("The run was stopped before it finished", 0), 0u);
}

TEST(CertificateParticulars, StandardsNotInDateAreSaidBeforeTheTraceability)
{
    RunRecord record = meterRun();
    record.standards[0].status = "Past due";
    record.standards[0].dueDate = "2026-01-31";
    record.standards.push_back({"Power sensor", "VP8482A", "MY99000001", "", "Not listed"});
    const std::vector<std::string>& s = results::RunCertificate(record, issue()).statements;
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0], "Power meter VP4418 MY41001234: its calibration was due 2026-01-31.");
    EXPECT_EQ(s[1], "Power sensor VP8482A MY99000001: not listed among the bench's standards.");
    EXPECT_NE(s[2].find("Power sensor VP8482A MY99000001, certificate not named in the settings"), std::string::npos);
}

}  // namespace
