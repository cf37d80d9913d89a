#include "results/report_columns.h"

#include "platform/text.h"

namespace results {
namespace {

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

ReportLineFields SplitReportLine(std::string_view line)
{
    return {column(line, 1, kNameWidth),          column(line, kLowerStart, kValueWidth),
            column(line, kActualStart, kValueWidth), column(line, kUpperStart, kValueWidth),
            column(line, kUnitStart, kUnitWidth),   column(line, kFailStart)};
}

}  // namespace results
