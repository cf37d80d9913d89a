/*
 * Rewrites a fixed-width report as CSV in one pass over its lines. Lines up to the "Lower" heading
 * are copied as text, the headings are replaced by two fixed rows, and the results follow until
 * the summary, which ends the conversion. If either landmark is missing, an error is returned and
 * the partial CSV dropped.
 */
#include "results/csv_conversion.h"

#include "platform/text.h"
#include "results/report_columns.h"

#include <initializer_list>
#include <vector>

namespace results {
namespace {

class CsvText {
public:
    void row(std::initializer_list<std::string> fields)
    {
        bool first = true;
        for (const std::string& field : fields) {
            text_ += first ? "\"" : ",\"";
            first = false;
            // The field it's becomes "it""s", which a CSV reader shows as it"s.
            for (char c : field)
                text_ += c == '\'' || c == '"' ? std::string("\"\"") : std::string(1, c);
            text_ += '"';
        }
        text_ += "\r\n";
    }
    void textRow(const std::string& line) { row({platform::trim(line), "", "", "", "", ""}); }
    // Moves the text out, so it is called once, at the end.
    std::string take() { return std::move(text_) + "\r\n"; }

private:
    std::string text_;
};

bool hasLowerHeading(const std::string& line)
{
    return platform::mid(line, kNameWidth + 1, 5) == "Lower";
}

}  // namespace

CsvConversion ConvertReportToCsv(const std::string& report)
{
    const std::vector<std::string> lines = platform::splitLines(report);
    CsvText csv;
    std::size_t next = 0;
    std::string line;  // the current line; the heading part starts with an empty one
    // The line is tested before it is written, so the "Lower" line itself is not copied.
    while (!hasLowerHeading(line)) {
        csv.textRow(line);
        if (next == lines.size())
            return {false, {}, "the report has no column heading line with \"Lower\""};
        line = lines[next++];
    }
    csv.row({"", "Lower", "", "Upper", "", ""});
    csv.row({"Measurement Name", "Limit", "Actual", "Limit", "Unit", "Fail"});
    // This may step past the end of a short report, which the >= test below catches.
    next += 2;  // the second heading line and the rule
    for (;;) {
        if (next >= lines.size())
            return {false, {}, "the report has no \"Summary\" line"};
        line = lines[next++];
        if (line.rfind("Summary", 0) == 0)
            break;
        if (line.size() >= kMeasurementLineWidth) {
            const ReportLineFields f = SplitReportLine(line);
            csv.row({f.name, f.lower, f.actual, f.upper, f.unit, f.failMark});
        } else {
            csv.textRow(line);
        }
    }
    csv.row({line});
    return {true, csv.take(), {}};
}

}  // namespace results
