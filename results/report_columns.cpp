/*
 * Lays out measurement lines in fixed columns, takes them apart again, and centres header texts.
 * Writing and splitting share the same widths, so a line that was formatted here can be cut back
 * into its fields by position alone.
 */
#include "results/report_columns.h"

#include "platform/text.h"

#include <cmath>

namespace results {
namespace {

// Positions count from 1: the name fills 1 to 45, so the lower limit starts at 46. Each start
// builds on the one before, and a changed width moves all the columns after it.
constexpr std::size_t kLowerStart = kNameWidth + 1;                 // column 46
constexpr std::size_t kActualStart = kLowerStart + kValueWidth;     // column 56
constexpr std::size_t kUpperStart = kActualStart + kValueWidth;     // column 66
constexpr std::size_t kUnitStart = kUpperStart + kValueWidth;       // column 76
constexpr std::size_t kFailStart = kUnitStart + kUnitWidth;         // column 83

std::string column(std::string_view line, std::size_t start, std::size_t count = std::string_view::npos)
{
    return platform::trim(platform::mid(line, start, count));
}

}  // namespace

std::string FixedWidth(std::string_view text, std::size_t width)
{
    std::string field(text.substr(0, width));
    field.resize(width, ' ');
    return field;
}

std::string FormatReportLine(const ReportLineFields& fields)
{
    return FixedWidth(fields.name, kNameWidth) + FixedWidth(fields.lower, kValueWidth) +
           FixedWidth(fields.actual, kValueWidth) + FixedWidth(fields.upper, kValueWidth) +
           FixedWidth(fields.unit, kUnitWidth) + fields.failMark;
}

// The fail mark has no width and takes the rest of the line. A field that was cut to its column
// when written comes back cut.
ReportLineFields SplitReportLine(std::string_view line)
{
    return {column(line, 1, kNameWidth),          column(line, kLowerStart, kValueWidth),
            column(line, kActualStart, kValueWidth), column(line, kUpperStart, kValueWidth),
            column(line, kUnitStart, kUnitWidth),   column(line, kFailStart)};
}

namespace {

std::string centred(const std::string& text)
{
    // Needs a text of at most 84 characters, as a negative half cannot become a count. With 81
    // characters half is 1.5 and gives 2 blanks; with 79 it is 2.5 and also gives 2.
    const double half = (static_cast<double>(kReportWidth) - static_cast<double>(text.size())) / 2.0;
    return std::string(static_cast<std::size_t>(std::nearbyint(half)), ' ') + text;
}

}  // namespace

std::vector<std::string> CentredLines(const std::string& text)
{
    if (text.size() <= kReportWidth)
        return {centred(text)};
    const std::size_t middle = text.size() / 2;  // a 1-based position: index middle - 1
    std::size_t blank = text.find(' ', middle == 0 ? 0 : middle - 1);
    std::string first;
    std::string rest;
    if (blank == std::string::npos) {
        first = text.substr(0, kReportWidth);
        rest = text.substr(kReportWidth);
    } else {
        first = text.substr(0, blank);
        rest = text.substr(blank + 1);
    }
    // Either part can still be too long, so each is split again; both are shorter than the text,
    // which ends the recursion. The blank at the split is dropped.
    std::vector<std::string> lines = CentredLines(first);
    for (std::string& line : CentredLines(rest))
        lines.push_back(std::move(line));
    return lines;
}

}  // namespace results
