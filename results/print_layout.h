#pragma once

#include <string>
#include <vector>

namespace results {

// A report laid out for the printer: pages of lines, each line printed from the left edge of a
// centred column in a fixed-pitch font.
using PrintedPage = std::vector<std::string>;

// Every 63rd report line starts a new page, which begins with an empty line, as does the first.
inline constexpr std::size_t kLinesPerPrintedPage = 63;

// The report buffer (`ResultLines`) as pages. Lines longer than 87 characters are wrapped at the
// last blank within the first 88, the rest trimmed; a part without such a blank is cut hard at
// 87 characters. `rowsPerPage` is what the paper holds: a fuller page continues on a new one.
std::vector<PrintedPage> LayoutResultLines(const std::vector<std::string>& lines, std::size_t rowsPerPage);

// A report text with CR LF line ends as pages, wrapped the same way at 86 characters, 63 printed
// rows on the first page and 62 on each later one; the text after the last line break is
// printed as it is.
std::vector<PrintedPage> LayoutReportText(const std::string& text, std::size_t rowsPerPage);

}  // namespace results
