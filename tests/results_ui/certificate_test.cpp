// Certificates of each kind of run, made from the records real runs on the simulated bench left,
// printed into a PDF the way the print dialog's PDF choice does, and read back with pdftotext.
#include "case_name.h"
#include "command_output.h"
#include "opt003_bench.h"
#include "pm_bench.h"
#include "results/certificate.h"
#include "results/ui/certificate_printer.h"
#include "source_cal_bench.h"
#include "sourcecal/cal_freqs.h"
#include "sourcecal/calibration_certificate.h"
#include "sourcecal/verification_run.h"
#include "temp_folder.h"

#include <QPrinter>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace testing_support;

std::tm decemberThirteenth()
{
    return DecemberThirteenth(9, 0, 0);
}

results::CertificateIssue issue()
{
    results::CertificateIssue i{"A. Engineer", "2026-12-14", "Linkwright B.04.06", {}};
    i.metrology.sensors = {{sim::PowerMeter::kSensorModel, 2.0, 1.0, 0.05}};
    return i;
}

results::RunRecord onlyRunRecord(const std::filesystem::path& data)
{
    const results::RunRecordHistory history = results::ReadRunRecords(data, "US44010123");
    EXPECT_EQ(history.records.size(), 1u) << testing::PrintToString(history.errors);
    return history.records.empty() ? results::RunRecord{} : history.records.front();
}

results::Certificate calibrationCertificate()
{
    SourceCalBench b;
    b.addUncalibratedBench();
    TempFolder data;
    sourcecal::SourceCalServices s = b.services();
    s.record = sourcecal::CalRecordSettings{data.path(), "US44010123", b.t.record.InstrIdentity[instrument::kTestSet],
                                            kPowerMeterIdentity, decemberThirteenth, BenchStandards()};
    FakeRunWindow window;
    const sourcecal::CalFrequencies frequencies = sourcecal::ReadCalFreqs(runtimeDataFolder()).table;
    sourcecal::CalibrationRun run(s, window, frequencies);
    EXPECT_EQ(run.RunCalibration(1, sourcecal::kRfInOut), sourcecal::RunOutcome::Completed);
    const sourcecal::RecordHistory history = sourcecal::ReadHistory(data.path(), "US44010123", 1, "RF IN/OUT", 1);
    EXPECT_EQ(history.records.size(), 1u);
    return sourcecal::CalibrationCertificate(history.records.at(0), issue());
}

results::Certificate verificationCertificate()
{
    SourceCalBench b;
    b.addStandardBench(4);
    TempFolder data;
    sourcecal::SourceCalServices s = b.services();
    s.record = sourcecal::CalRecordSettings{data.path(), "US44010123", "", kPowerMeterIdentity, decemberThirteenth,
                                            BenchStandards()};
    FakeRunWindow window;
    sourcecal::VerificationRun run(s, window, data.path(), decemberThirteenth);
    EXPECT_EQ(run.RunVerify(1, sourcecal::kRfInOut), sourcecal::RunOutcome::Completed);
    return results::RunCertificate(onlyRunRecord(data.path()), issue());
}

results::Certificate powerMeterCertificate()
{
    PmBench b;
    b.records = results::RunRecordSettings{b.data.path(), BenchStandards(), decemberThirteenth};
    b.run();
    return results::RunCertificate(onlyRunRecord(b.data.path()), issue());
}

results::Certificate option003Certificate()
{
    Opt003Bench b;
    TempFolder data;
    option003::Opt003Runner runner({b.context, b.flags, decemberThirteenth,
                                    results::RunRecordSettings{data.path(), BenchStandards(), decemberThirteenth}},
                                   b.view, b.controls);
    b.controls.selected = {};
    b.controls.selected[1] = b.controls.selected[3] = true;
    runner.RunTests();
    return results::RunCertificate(onlyRunRecord(data.path()), issue());
}

struct Kind {
    const char* name;
    std::function<results::Certificate()> make;
    const char* title;
    const char* run;
    bool plotted;
};

class CertificatePdf : public testing::TestWithParam<Kind> {};

// The PDF holds every header field, every standard, every row of every table in order, the notes,
// the plot when the points have errors, and "Page n of N" on each of its pages.
TEST_P(CertificatePdf, HoldsEveryFieldAndEveryRow)
{
    const Kind& k = GetParam();
    const results::Certificate certificate = k.make();
    ASSERT_FALSE(certificate.tables.empty());
    TempFolder folder;
    const std::filesystem::path pdf = folder.path() / "certificate.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    ASSERT_TRUE(results::PrintCertificate(certificate, printer));

    const std::string text = CommandOutput("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
    ASSERT_FALSE(text.empty()) << "pdftotext read nothing";
    EXPECT_NE(text.find(k.title), std::string::npos);
    EXPECT_NE(text.find(k.run), std::string::npos);
    for (const auto& [field, value] : certificate.fields) {
        EXPECT_NE(text.find(field), std::string::npos) << field;
        EXPECT_NE(text.find(value), std::string::npos) << field << ": " << value;
    }
    for (const char* expected : {"A. Engineer", "2026-12-14", "US44010123", "Power meter", "MY41001234", "In date",
                                 "ILAC-G8:2009, guard band w = U (k = 2)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;

    // Each table's rows, found in order: a row counts when its first cell and last cell share a
    // line after the row before it.
    std::vector<std::string> lines;
    for (std::size_t at = 0, next; at < text.size(); at = next + 1) {
        next = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, next - at));
    }
    std::size_t line = 0;
    for (const results::CertificateTable& table : certificate.tables) {
        std::size_t found = 0;
        for (const std::vector<std::string>& row : table.rows) {
            for (; line < lines.size(); ++line) {
                if (lines[line].find(row.front()) != std::string::npos &&
                    lines[line].find(row.back()) != std::string::npos)
                    break;
            }
            if (line < lines.size()) {
                ++found;
                ++line;
            }
        }
        EXPECT_EQ(found, table.rows.size()) << table.title;
    }
    EXPECT_EQ(text.find("Error against frequency") != std::string::npos, k.plotted);
    EXPECT_EQ(text.find("Frequency (MHz)") != std::string::npos, k.plotted || std::string(k.name) == "Calibration");

    const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos);
    const int pages = std::stoi(info.substr(at + 6));
    for (int p = 1; p <= pages; ++p)
        EXPECT_NE(text.find("Page " + std::to_string(p) + " of " + std::to_string(pages)), std::string::npos) << p;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CertificatePdf,
    testing::Values(Kind{"Calibration", calibrationCertificate, "Certificate of Calibration",
                         "Source calibration, RF Source 1, RF IN/OUT", true},
                    Kind{"SourceVerification", verificationCertificate, "Certificate of Verification",
                         "Source verification", true},
                    Kind{"PowerMeterVerification", powerMeterCertificate, "Certificate of Verification",
                         "Power meter verification", false},
                    Kind{"Option003", option003Certificate, "Certificate of Verification", "Option 003 verification",
                         false}),
    CaseName());

}  // namespace
