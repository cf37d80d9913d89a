// Certificates of each kind of run, made from the records real runs on the simulated bench left,
// printed into a PDF the way the print dialog's PDF choice does, and read back with pdftotext: every
// element a laboratory's certificate must carry, the uncertainty and both decisions of a sensor
// row at and around its limit, and a plot whose markers show at print resolution.
#include "case_name.h"
#include "certificate_pdf.h"
#include "command_output.h"
#include "opt003_bench.h"
#include "platform/scripted_prompter.h"
#include "pm_bench.h"
#include "results/certificate.h"
#include "results/ui/certificate_printer.h"
#include "source_cal_bench.h"
#include "sourcecal/cal_freqs.h"
#include "sourcecal/calibration_certificate.h"
#include "sourcecal/verification_run.h"
#include "temp_folder.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QPrinter>

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace testing_support;

std::tm decemberThirteenth()
{
    return DecemberThirteenth(9, 0, 0);
}

results::CertificateIssue issued()
{
    return TestIssue("000042");
}

// A run a real flow made on the bench, as its record keeps it.
struct RealRun {
    std::optional<results::RunRecord> run;
    std::optional<sourcecal::CalibrationRecord> calibration;

    results::Certificate certify(const results::CertificateIssue& issue) const
    {
        return run ? results::RunCertificate(*run, issue) : sourcecal::CalibrationCertificate(*calibration, {}, issue);
    }

    // The first value judged against a sensor reading and limits: its row's name and upper limit,
    // and its block.
    struct SensorRow {
        std::string name;
        double upper;
        std::string group;
    };
    SensorRow sensorRow() const
    {
        if (calibration) {
            const sourcecal::RecordReading& r = calibration->verification.at(0);
            return {results::CertificateNumber(r.megahertz, 0) + " MHz, " + std::to_string(r.levelDbm) + " dBm",
                    calibration->verificationLimitDb, "RF Source 1, RF IN/OUT"};
        }
        const results::RunPoint* p = sensorPoint();
        return p == nullptr ? SensorRow{"<no sensor row>", 0, ""} : SensorRow{p->name, *p->upper, p->group};
    }

    // Puts the sensor row's judged value at `value` with the verdict the run gives it, judged
    // against a budget of `expandedDb` kept with the run when given.
    void setSensorValue(double value, const std::string& verdict, std::optional<double> expandedDb)
    {
        std::optional<results::PowerBudgetBasis> budget;
        if (expandedDb)
            budget = results::PowerBudgetBasis{"", {}, "test set", 0.2,
                                               {{"All", "normal", *expandedDb / 2, 1, *expandedDb / 2}}};
        if (calibration) {
            sourcecal::RecordReading& r = calibration->verification.at(0);
            r.errorDb = value;
            r.readingDbm = r.levelDbm + value;
            if (budget)
                calibration->budget = budget;
            return;
        }
        results::RunPoint& p = *sensorPoint();
        if (p.error) {
            p.error = value;
            p.reading = *p.settingDbm + value;
        } else {
            p.reading = value;
        }
        p.readings = {*p.reading};
        p.verdict = verdict;
        if (budget)
            run->budget = budget;
    }

    // The decimals the run judges the sensor row's value to; nothing: as measured.
    std::optional<int> judgedDecimals() const { return run ? sensorPoint()->judgedDecimals : std::nullopt; }

private:
    results::RunPoint* sensorPoint() const
    {
        auto& points = const_cast<std::vector<results::RunPoint>&>(run->points);
        const auto p = std::find_if(points.begin(), points.end(), [](const results::RunPoint& point) {
            return point.sensorReading && point.upper && point.judged();
        });
        return p == points.end() ? nullptr : &*p;
    }
};

results::RunRecord onlyRunRecord(const std::filesystem::path& data)
{
    const results::RunRecordHistory history = results::ReadRunRecords(data, "US44010123");
    EXPECT_EQ(history.records.size(), 1u) << testing::PrintToString(history.errors);
    return history.records.empty() ? results::RunRecord{} : history.records.front();
}

RealRun calibrationRun()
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
    return {std::nullopt, history.records.at(0)};
}

RealRun verificationRun()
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
    return {onlyRunRecord(data.path()), std::nullopt};
}

RealRun powerMeterRun()
{
    PmBench b;
    b.records = results::RunRecordSettings{b.data.path(), BenchStandards(), decemberThirteenth};
    b.run();
    return {onlyRunRecord(b.data.path()), std::nullopt};
}

RealRun option003Run()
{
    Opt003Bench b;
    TempFolder data;
    option003::Opt003Runner runner({b.context, b.flags, decemberThirteenth,
                                    results::RunRecordSettings{data.path(), BenchStandards(), decemberThirteenth}},
                                   b.view, b.controls);
    b.controls.selected = {};
    b.controls.selected[1] = b.controls.selected[3] = true;
    runner.RunTests();
    return {onlyRunRecord(data.path()), std::nullopt};
}

struct Kind {
    const char* name;
    RealRun (*make)();
    const char* title;
    const char* run;
    const char* procedure;
    bool plotted;
    const char* unchangedU;  // U of the sensor row as measured, at the default budget
    const char* sensorRow;   // what its block or name says: the quantity judged against the sensor
};

const Kind kKinds[] = {
    {"Calibration", calibrationRun, "Certificate of Calibration", "Source calibration, RF Source 1, RF IN/OUT",
     "LW-SC, RF source calibration", true, "0.160", "RF Source 1, RF IN/OUT"},
    {"SourceVerification", verificationRun, "Certificate of Verification", "Source verification", "LW-SV", true,
     "0.160", "RF Source 1, RF IN/OUT"},
    // The sensor is fed by the power splitter (Γ 0.1), not by the test set (Γ 0.2).
    {"PowerMeterVerification", powerMeterRun, "Certificate of Verification", "Power meter verification", "LW-PMV",
     true, "0.118", "TX power error at"},
    {"Option003", option003Run, "Certificate of Verification", "Option 003 verification", "LW-O3", true, "0.160",
     "Fast Detector Power Accuracy"},
};

// The runs are made once: they are the expensive part.
const RealRun& realRun(const Kind& kind)
{
    static std::map<std::string, RealRun> made;
    const auto found = made.find(kind.name);
    return found != made.end() ? found->second : made.emplace(kind.name, kind.make()).first->second;
}

struct Printed {
    std::filesystem::path pdf;
    int pages = 0;
    std::string text;                // the whole document
    std::vector<std::string> page;  // each page's text
};

Printed print(const results::Certificate& certificate, const TempFolder& folder)
{
    Printed printed;
    printed.pdf = folder.path() / "certificate.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(printed.pdf.string()));
    EXPECT_TRUE(results::PrintCertificate(certificate, printer));
    const std::string file = "'" + printed.pdf.string() + "'";
    printed.text = CommandOutput("pdftotext -layout " + file + " - 2>/dev/null");
    const std::string info = CommandOutput("pdfinfo " + file + " 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    printed.pages = at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
    for (int p = 1; p <= printed.pages; ++p)
        printed.page.push_back(CommandOutput("pdftotext -layout -f " + std::to_string(p) + " -l " + std::to_string(p) +
                                             " " + file + " - 2>/dev/null"));
    return printed;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0, next; at < text.size(); at = next + 1) {
        next = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, next - at));
    }
    return lines;
}

class CertificateKinds : public testing::TestWithParam<Kind> {};

// The PDF holds every element a calibration certificate must carry, every row of every table in
// order, and on each page the certificate's number with "Page n of N".
TEST_P(CertificateKinds, HoldsEveryElementOfALaboratoryCertificate)
{
    const Kind& k = GetParam();
    const results::Certificate certificate = realRun(k).certify(issued());
    TempFolder folder;
    const Printed printed = print(certificate, folder);
    const std::string& text = printed.text;
    ASSERT_FALSE(text.empty()) << "pdftotext read nothing";
    for (const char* expected :
         {k.title, k.run, k.procedure, "Bench Lab Ltd", "1 Test Road, Testbury", "Certificate number", "000042",
          "Acme Mobile Ltd", "T5300A", "US44010123", "Departures from the method", "At the laboratory",
          "Temperature 23.0", "relative humidity 45 %", "Traceability: the results are traceable to the SI",
          "Performed by", "A. Engineer", "Authorised by", "R. Quality, Quality manager",
          "The results relate only to the item calibrated.", "End of certificate",
          "ILAC-G8:2009, guard band w = U (k = 2)", "coverage factor k = 2", "about 95 %", "MY41001234"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    for (const auto& [field, value] : certificate.fields) {
        EXPECT_NE(text.find(field), std::string::npos) << field;
        EXPECT_NE(text.find(value.substr(0, 30)), std::string::npos) << field << ": " << value;
    }
    // The end mark is the last thing printed.
    EXPECT_EQ(text.find("End of certificate"), text.rfind("End of certificate"));
    EXPECT_GT(text.find("End of certificate"), text.find("The results relate only to the item calibrated."));

    // Each table's rows, found in order: a row counts when its first cell and last cell share a
    // line after the row before it (a row of one long cell, wrapped, by its start).
    const std::vector<std::string> lines = linesOf(text);
    std::size_t line = 0;
    for (const results::CertificateTable& table : certificate.tables) {
        std::size_t found = 0;
        for (const std::vector<std::string>& row : table.rows) {
            const std::string first = row.front().substr(0, 30);
            const std::string last = row.size() == 1 ? first : row.back();
            for (; line < lines.size(); ++line) {
                if (lines[line].find(first) != std::string::npos && lines[line].find(last) != std::string::npos)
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
    if (std::string(k.name) == "Calibration") {
        EXPECT_NE(text.find("No as-found measurement was made"), std::string::npos);
        EXPECT_NE(text.find("As left: the source checked after the new factors"), std::string::npos);
    }

    ASSERT_GT(printed.pages, 0);
    for (int p = 1; p <= printed.pages; ++p) {
        const std::string& page = printed.page[static_cast<std::size_t>(p - 1)];
        EXPECT_NE(page.find("Page " + std::to_string(p) + " of " + std::to_string(printed.pages)), std::string::npos)
            << p;
        EXPECT_NE(page.find("Certificate 000042"), std::string::npos) << p;
    }
    // A page never starts in the middle of a table: a table that runs onto it starts it with its
    // title marked "(continued)" and its headings.
    for (int p = 2; p <= printed.pages; ++p) {
        std::string first;
        for (const std::string& l : linesOf(printed.page[static_cast<std::size_t>(p - 1)]))
            if (l.find_first_not_of(' ') != std::string::npos && l.find("Certificate 000042") == std::string::npos) {
                first = l;
                break;
            }
        for (const results::CertificateTable& table : certificate.tables) {
            EXPECT_FALSE(first.find(table.headings.front()) == 0 && first.find(table.headings.back()) != std::string::npos)
                << "page " << p << " starts with " << table.title << "'s headings without its title";
            for (const std::vector<std::string>& row : table.rows)
                EXPECT_FALSE(row.size() > 1 && first.rfind(row.front() + " ", 0) == 0)
                    << "page " << p << " starts with a row of " << table.title << ": " << first;
        }
        if (first.size() > 12 && first.substr(first.size() - 12) == " (continued)") {
            const std::string title = first.substr(0, first.size() - 12);
            EXPECT_TRUE(std::any_of(certificate.tables.begin(), certificate.tables.end(),
                                    [&title](const results::CertificateTable& t) { return t.title == title; }))
                << first;
        }
    }
}

// Without a signatory the certificate is a draft, marked so on every page and given no number.
TEST_P(CertificateKinds, ADraftIsMarkedOnEveryPage)
{
    results::CertificateIssue draft = issued();
    draft.number.clear();
    draft.signatory.reset();
    TempFolder folder;
    const Printed printed = print(realRun(GetParam()).certify(draft), folder);
    ASSERT_GT(printed.pages, 0);
    for (const std::string& page : printed.page) {
        EXPECT_NE(page.find("DRAFT \u2014 not authorised"), std::string::npos) << page.substr(0, 400);
        EXPECT_EQ(page.find("000042"), std::string::npos);
    }
}


// A table too wide for the page wraps its long cells onto more lines instead of cutting them or
// shrinking every column: every word is printed, and the narrow columns keep their width.
TEST(CertificateTables, LongCellsWrapAndLoseNothing)
{
    std::string longText;
    for (int word = 0; word < 60; ++word)
        longText += (word == 0 ? "" : " ") + std::string("word") + std::to_string(word);
    results::Certificate certificate;
    certificate.title = "Certificate of Verification";
    certificate.tables.push_back({"Results", {"Measurement", "Remark", "Verdict"}, {{"Point 1", longText, "PASS"}}});
    TempFolder folder;
    const Printed printed = print(certificate, folder);
    for (int word = 0; word < 60; ++word) {
        const std::string w = "word" + std::to_string(word);
        EXPECT_TRUE(printed.text.find(w + " ") != std::string::npos || printed.text.find(w + "\n") != std::string::npos)
            << w << " missing:\n" << printed.text;
    }
    std::size_t lines = 0;
    for (const std::string& line : linesOf(printed.text))
        lines += line.find("word") != std::string::npos;
    EXPECT_GT(lines, 2u);
    // The verdict stays on the row's first line, beside its name.
    bool together = false;
    for (const std::string& line : linesOf(printed.text))
        together = together || (line.find("Point 1") != std::string::npos && line.find("PASS") != std::string::npos);
    EXPECT_TRUE(together) << printed.text;
}

// One sensor row of each kind's real run, its value put at and around its limit, read back from
// the PDF: the U cell and both decisions.
struct DecisionCase {
    const char* name;
    // The value against the row's upper limit, in units of U; nothing: as the run measured it.
    std::optional<double> uFromLimit;
    // A value just beyond the limit that rounds onto it at the decimals the run judges to.
    bool roundsOntoTheLimit;
};

const DecisionCase kDecisionCases[] = {
    {"AsMeasured", std::nullopt, false},
    {"OnTheLimit", 0.0, false},
    {"ExactlyUInside", -1.0, false},
    {"ExactlyUOutside", 1.0, false},
    {"RoundsOntoTheLimit", std::nullopt, true},
};

class SensorRowDecision : public testing::TestWithParam<std::tuple<Kind, DecisionCase>> {};

TEST_P(SensorRowDecision, UAndBothDecisionsReadFromThePdf)
{
    const auto& [kind, c] = GetParam();
    RealRun run = realRun(kind);
    const auto [name, upper, group] = run.sensorRow();
    EXPECT_NE((group + " " + name).find(kind.sensorRow), std::string::npos) << group << " " << name;
    constexpr double kU = 0.1;  // the budget kept with the run for the cases at the limit
    std::string u = kind.unchangedU;
    std::string verdict = "PASS|FAIL";
    std::string decision = "Pass|Conditional pass|Conditional fail|Fail";
    if (c.uFromLimit) {
        const double value = upper + *c.uFromLimit * kU;
        verdict = *c.uFromLimit > 0 ? "FAIL" : "PASS";
        decision = *c.uFromLimit < 0 ? "Pass" : *c.uFromLimit == 0 ? "Conditional pass" : "Conditional fail";
        run.setSensorValue(value, verdict, kU);
        u = "0.100";
    } else if (c.roundsOntoTheLimit) {
        // 0.4 of the last decimal the run judges to, or of the thousandth shown when it judges
        // the value as measured: then the value is beyond the limit.
        const std::optional<int> decimals = run.judgedDecimals();
        const double value = upper + 0.4 * std::pow(10.0, -decimals.value_or(3));
        verdict = decimals ? "PASS" : "FAIL";
        decision = decimals ? "Conditional pass" : "Conditional fail";
        run.setSensorValue(value, verdict, std::nullopt);
    }
    TempFolder folder;
    const Printed printed = print(run.certify(issued()), folder);
    const std::regex row(std::regex_replace(name, std::regex(R"([.+()])"), R"(\$&)") + ".*\\s" + u + "\\s+(" + verdict +
                         ")\\s+(" + decision + ")\\s*$");
    bool found = false;
    for (const std::string& line : linesOf(printed.text))
        found = found || std::regex_search(line, row);
    EXPECT_TRUE(found) << "no line of \"" << name << "\" with U " << u << ", " << verdict << ", " << decision << "\n"
                       << printed.text;
}

INSTANTIATE_TEST_SUITE_P(KindsAndCases, SensorRowDecision,
                         testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kDecisionCases)),
                         [](const testing::TestParamInfo<std::tuple<Kind, DecisionCase>>& param) {
                             return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
                         });

// A power meter verification's reference rows (the meter's own reading) carry no U: the quantity
// judged against the sensor is the TX power error after them.
TEST(CertificateRows, OnlyTheJudgedQuantityCarriesU)
{
    const results::Certificate certificate = realRun(kKinds[2]).certify(issued());
    int reference = 0;
    int judged = 0;
    for (const std::vector<std::string>& row : certificate.tables.at(0).rows) {
        if (row.front().rfind("Power meter at", 0) == 0) {
            ++reference;
            EXPECT_EQ(row.at(7), "-") << row.front();
        } else if (row.front().rfind("TX power error at", 0) == 0) {
            ++judged;
            EXPECT_EQ(row.at(7), "0.118") << row.front();
        }
    }
    EXPECT_GT(reference, 0);
    EXPECT_EQ(judged, reference);
    bool explained = false;
    for (const std::string& note : certificate.notes)
        explained = explained || note.rfind("A \"-\" in the U (k=2) column", 0) == 0;
    EXPECT_TRUE(explained);
}

// The dialog of a new certificate starts from what the session and the register know, refuses a
// word where a condition's number belongs, and gives what the engineer entered.
const results::CertificateSubject kIssuedRun{"US44010123/2026-12-13T09:00:00/Source verification", "US44010123", {}};

TEST(CertificateIssueDialog, StartsFromTheDefaultsAndRefusesAWordForANumber)
{
    const results::IssueDefaults defaults{"A. Engineer", "Acme Mobile Ltd", "On site: Acme, Reading",
                                          {{"R. Quality", "Quality manager"}, {"S. Deputy", "Deputy"}}, "000017"};
    std::string problem;
    std::string title;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle().toStdString();
        EXPECT_EQ(dialog->findChild<QLineEdit*>("txtEngineer")->text(), "A. Engineer");
        EXPECT_EQ(dialog->findChild<QLineEdit*>("txtCustomer")->text(), "Acme Mobile Ltd");
        EXPECT_EQ(dialog->findChild<QComboBox*>("cboPlace")->currentText(), "On site: Acme, Reading");
        auto* signatory = dialog->findChild<QComboBox*>("cboSignatory");
        ASSERT_EQ(signatory->count(), 3);
        EXPECT_EQ(signatory->itemText(0), "Nobody: print a draft");
        signatory->setCurrentIndex(2);
        auto* password = dialog->findChild<QLineEdit*>("txtPassword");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);  // never shown on the screen
        password->setText("deputy");
        dialog->findChild<QLineEdit*>("txtHumidity")->setText("45");
        dialog->findChild<QLineEdit*>("txtTemperature")->setText("warm");
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ok->click();
        problem = dialog->findChild<QLabel*>("lblProblem")->text().toStdString();
        dialog->findChild<QLineEdit*>("txtTemperature")->setText("23.5");
        ok->click();
    });
    const std::optional<results::IssueAnswers> answers = results::CertificateIssueDialog(nullptr)(defaults);
    EXPECT_EQ(title, "Correct Certificate 000017");
    EXPECT_EQ(problem, "The temperature must be a number of degrees Celsius, or left empty.");
    ASSERT_TRUE(answers);
    EXPECT_EQ(answers->engineer, "A. Engineer");
    EXPECT_EQ(answers->place, "On site: Acme, Reading");
    EXPECT_EQ(answers->temperatureC, 23.5);
    EXPECT_EQ(answers->humidityPercent, 45.0);
    EXPECT_EQ(answers->signatory, 1);
    EXPECT_EQ(answers->password, "deputy");

    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(results::CertificateIssueDialog(nullptr)(defaults));
}

// A wrong signatory password is refused in the form itself: everything else typed stays for the
// next try, and the right password then issues the certificate with it.
TEST(CertificateIssueDialog, AWrongPasswordKeepsWhatWasTyped)
{
    TempFolder data;
    platform::ScriptedPrompter prompter;
    results::CertificateIssuing issuing({prompter, results::CertificateIssueDialog(nullptr), DecemberFourteenth,
                                         "Linkwright B.04.06", testing_support::TestLaboratory(), data.path()});
    std::vector<std::string> kept;
    std::string problem;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        const auto edit = [dialog](const char* name) { return dialog->findChild<QLineEdit*>(name); };
        edit("txtEngineer")->setText("A. Engineer");
        edit("txtCustomer")->setText("Acme Mobile Ltd");
        edit("txtTemperature")->setText("23.5");
        edit("txtHumidity")->setText("45");
        dialog->findChild<QComboBox*>("cboPlace")->setCurrentText("On site: Acme, Reading");
        auto* signatory = dialog->findChild<QComboBox*>("cboSignatory");
        signatory->setCurrentIndex(1);
        edit("txtPassword")->setText("Sign-off");
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ok->click();
        ASSERT_TRUE(dialog->isVisible());
        problem = dialog->findChild<QLabel*>("lblProblem")->text().toStdString();
        for (const char* name : {"txtEngineer", "txtCustomer", "txtTemperature", "txtHumidity", "txtPassword"})
            kept.push_back(edit(name)->text().toStdString());
        kept.push_back(dialog->findChild<QComboBox*>("cboPlace")->currentText().toStdString());
        kept.push_back(signatory->currentText().toStdString());
        edit("txtPassword")->setText(QString::fromStdString(testing_support::kSignatoryPassword));
        ok->click();
    });
    const std::optional<results::CertificateIssue> issue = issuing.issueFor(kIssuedRun);
    EXPECT_EQ(problem, "That is not R. Quality's password.");
    EXPECT_EQ(kept, (std::vector<std::string>{"A. Engineer", "Acme Mobile Ltd", "23.5", "45", "",
                                              "On site: Acme, Reading", "R. Quality, Quality manager"}));
    EXPECT_TRUE(prompter.shown().empty());
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->number, "000001");
    EXPECT_EQ(issue->signatory, (results::Signatory{"R. Quality", "Quality manager"}));
    EXPECT_EQ(issue->customer, "Acme Mobile Ltd");
    EXPECT_EQ(issue->place, "On site: Acme, Reading");
    EXPECT_EQ(issue->temperatureC, 23.5);
}

// The page with the plot, rendered as a printer would: its markers and error bars (the only blue
// on the page) show as more than specks inside the plot.
TEST_P(CertificateKinds, PlotMarkersShowAtPrintResolution)
{
    const results::Certificate certificate = realRun(GetParam()).certify(issued());
    ASSERT_TRUE(certificate.plot);
    TempFolder folder;
    const Printed printed = print(certificate, folder);
    int plotPage = 0;
    for (int p = 1; p <= printed.pages && plotPage == 0; ++p)
        if (printed.page[static_cast<std::size_t>(p - 1)].find("Error against frequency") != std::string::npos)
            plotPage = p;
    ASSERT_GT(plotPage, 0);
    const std::filesystem::path png = folder.path() / "plot";
    CommandOutput("pdftoppm -r 100 -png -singlefile -f " + std::to_string(plotPage) + " -l " +
                  std::to_string(plotPage) + " '" + printed.pdf.string() + "' '" + png.string() + "' 2>/dev/null");
    QImage image(QString::fromStdString(png.string() + ".png"));
    ASSERT_FALSE(image.isNull());
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            blue += c.blue() > 150 && c.red() < 120 && c.green() < 120;
        }
    // A marker 1.6 mm across covers about 20 pixels at 100 dpi.
    EXPECT_GT(blue, static_cast<int>(certificate.plot->points.size()) * 10);
    // The legend names each thing drawn, side by side.
    const std::string& page = printed.page[static_cast<std::size_t>(plotPage - 1)];
    EXPECT_TRUE(std::regex_search(page, std::regex(R"(Error\s+Expanded uncertainty U \(k = 2\)\s+Limits)"))) << page;
}

INSTANTIATE_TEST_SUITE_P(Kinds, CertificateKinds, testing::ValuesIn(kKinds), CaseName());

}  // namespace
