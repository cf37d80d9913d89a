#pragma once

#include <string>

namespace results {

struct CsvConversion {
    bool ok = false;
    std::string csv;    // the CSV text to write
    std::string error;  // why the report cannot be converted
};

// Converts a saved report to CSV: its heading lines as one-field rows, the two column-heading
// rows, one six-field row per measurement line (name, lower limit, actual, upper limit, unit, fail
// mark), every other line of the results (a title, a message) whole in one field, and the summary
// line. Every field is quoted; apostrophes become double quotes, written
// doubled inside a field so that any CSV reader reads them back. A report without its "Lower"
// column heading or its "Summary" line cannot be converted.
CsvConversion ConvertReportToCsv(const std::string& report);

}  // namespace results
