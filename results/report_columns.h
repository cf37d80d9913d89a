#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace results {

// The fixed columns of a measurement line in every report: name 45 characters, lower limit,
// actual and upper limit 10 each, unit 7, then the fail mark ("Fail", a "*" or both) from
// column 83. Reports are laid out for a fixed-pitch font; the CSV conversions rely on it.
inline constexpr std::size_t kNameWidth = 45;
inline constexpr std::size_t kValueWidth = 10;
inline constexpr std::size_t kUnitWidth = 7;

// Every measurement line fills its columns up to the fail mark; a shorter line (a group title, a
// message) is text of its own, however long.
inline constexpr std::size_t kMeasurementLineWidth = kNameWidth + 3 * kValueWidth + kUnitWidth;

// The three lines over the measurement columns of a report.
inline constexpr const char* kColumnHeadings[] = {
    "                                             Lower               Upper",
    "Measurement Name                             Limit     Actual    Limit     Unit   Fail",
    "============================================ ========= ========= ========= ====== ===="};

// Reports are 84 characters wide.
inline constexpr std::size_t kReportWidth = 84;

// A header text centred on the report's 84 columns: (84 - length) / 2 leading blanks, halves
// rounded to even. A longer text is split at its first blank at or after its middle and each
// part centred; a part with no such blank is cut at 84 characters.
std::vector<std::string> CentredLines(const std::string& text);

struct ReportLineFields {
    std::string name;
    std::string lower;
    std::string actual;
    std::string upper;
    std::string unit;
    std::string failMark;
};

// The text left-aligned in `width` characters: padded with blanks, or cut to its first `width`.
std::string FixedWidth(std::string_view text, std::size_t width);

// A measurement line: the five fixed columns followed by the free tail (fail text and mark).
std::string FormatReportLine(const ReportLineFields& fields);

// The fields of a measurement line by column, each trimmed.
ReportLineFields SplitReportLine(std::string_view line);

}  // namespace results
