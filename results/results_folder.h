#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace results {

// A saved report in the data folder; `hasCsv` when its CSV conversion lies beside it.
struct ReportEntry {
    std::string fileName;
    bool hasCsv = false;
    // Which flow wrote it, as its first line says ("Power meter verification"); empty for a text
    // file that no flow of these programs wrote.
    std::string kind{};
    // When it was last written: saved, or for a verification report the last run it was added to.
    std::filesystem::file_time_type written{};
    // The list shows a star after a report that has been converted.
    std::string listText() const { return hasCsv ? fileName + "*" : fileName; }
};

// The reports (".txt") of the data folder sorted by name; a report has a CSV when a ".csv" file
// has the same name before its extension, case included.
std::vector<ReportEntry> ListReports(const std::filesystem::path& dataFolder);

// The flow that wrote a report, read from its first line: "Power meter verification", "Option 003
// verification", "Source verification", or empty.
std::string ReportKind(const std::filesystem::path& file);

// A report's line in the list: its entry (with the star) in a column `entryWidth` wide, when it
// was written in local time ("2026-12-14 09:05"), and its kind.
std::string ReportListLine(const ReportEntry& report, std::size_t entryWidth);

// The file in the data folder for a name from the list, or nothing for a name that would reach
// outside it (a path separator, "..", an empty name).
std::optional<std::filesystem::path> ReportFile(const std::filesystem::path& dataFolder, const std::string& name);

// The report's CSV name: its last three characters replaced by "csv".
std::string CsvNameOf(const std::string& reportName);

// Deletes a report and, when asked, its CSV. A file that is already gone is no error; the
// returned text says what could not be deleted, empty when all went.
std::string DeleteReport(const std::filesystem::path& dataFolder, const std::string& name, bool withCsv);

}  // namespace results
