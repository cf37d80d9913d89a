/*
 * Turns one run record into CSV text with a row per measured point, each repeating the fields of
 * the run, its standards and its certificate. The budget, certificate and signatory are settled
 * once, then every point is judged against that one budget. Heading and points go through the same
 * joining and quoting helpers, so values are handed over unescaped. RunRecordCsv only adds the
 * title that belongs to the record's kind.
 */
#include "results/record_csv.h"

#include "results/certificate.h"

#include <charconv>

namespace results {
namespace {

// The shortest text that reads back as the same number; "" for none.
std::string number(const std::optional<double>& value)
{
    if (!value)
        return {};
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so to_chars has room for any value and its error code is not looked at.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, *value).ptr;
    return std::string(text, end);
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside it: 5" pad becomes "5"" pad".
std::string csvField(const std::string& field)
{
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string csvRow(const std::vector<std::string>& fields)
{
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i)
        row += (i == 0 ? "" : ",") + csvField(fields[i]);
    return row + "\r\n";
}

// Puts all standards into one cell, parted by "; ". A missing due date shows as "-", while a
// missing certificate is left out together with its label.
std::string standardsText(const std::vector<StandardUse>& standards)
{
    std::string text;
    for (const StandardUse& u : standards)
        text += (text.empty() ? "" : "; ") + u.role + " " + u.model + " " + u.serial + " due " +
                (u.dueDate.empty() ? "-" : u.dueDate) + " (" + u.status + ")" +
                (u.certificate.empty() ? "" : " certificate " + u.certificate);
    return text;
}

}  // namespace

// Headings and values are paired by position alone: a column added or moved here needs the same
// change in the list RecordCsv builds for each point.
const std::vector<std::string> kRunRecordCsvColumns = {
    "Run",          "Started",        "Program",         "Test set model", "Test set serial", "Test set firmware",
    "Test set options", "Power meter", "Power sensor",   "Signal generator", "Standards",     "Run verdict",
    "Group",        "Measurement",    "Frequency (MHz)", "Setting (dBm)",  "Reading",         "Error",
    "Lower limit",  "Upper limit",    "Unit",            "Verdict",        "Readings",        "U (k=2)",
    "Guarded decision", "Certificate", "Replaces",       "Engineer",       "Signatory"};

std::string RecordCsv(const std::string& runTitle, const RunRecord& record,
                      const std::optional<IssuedCertificate>& certificate, const platform::UncertaintySettings& settings)
{
    std::string csv = csvRow(kRunRecordCsvColumns);
    const platform::RunInstruments& i = record.instruments;
    const PowerBudgetBasis basis = BudgetOf(record, settings);
    // Without a certificate a default-made one stands in, so every row keeps as many cells as the
    // heading.
    const IssuedCertificate issued = certificate.value_or(IssuedCertificate{});
    const std::string signatory =
        issued.signatory.name.empty() ? std::string() : issued.signatory.name + ", " + issued.signatory.role;
    for (const RunPoint& p : record.points) {
        // Repeated readings share one cell, parted by blanks: 1.5 and 2 give "1.5 2".
        std::string readings;
        for (double reading : p.readings)
            readings += (readings.empty() ? "" : " ") + number(reading);
        const PointJudgement judged = JudgePoint(p, basis);
        csv += csvRow({runTitle, record.started + record.utcOffset, record.program, i.testSetModel, i.testSetSerial,
                       i.testSetFirmware, i.testSetOptions, i.powerMeter, i.sensor, i.generator,
                       standardsText(record.standards), record.verdict, p.group, p.name, number(p.frequencyMHz),
                       number(p.settingDbm), number(p.reading), number(p.error), number(p.lower), number(p.upper),
                       p.unit, p.verdict, readings, number(judged.expandedDb), judged.decision, issued.number,
                       issued.replaces, issued.engineer, signatory});
    }
    return csv;
}

std::string RunRecordCsv(const RunRecord& record, const std::optional<IssuedCertificate>& certificate,
                         const platform::UncertaintySettings& settings)
{
    return RecordCsv(RunKindTitle(record.kind), record, certificate, settings);
}

}  // namespace results
