/*
 * Lists the reports of the data folder, turns a listed name into a path, and deletes reports with
 * their CSV files. A report and its CSV are tied together by name alone.
 */
#include "results/results_folder.h"

#include "platform/text.h"

#include <algorithm>
#include <set>

namespace results {
namespace {

bool hasExtension(const std::string& name, const char* extension)
{
    // The name must be longer than the extension, so a file called just ".txt" is not listed. The
    // extension passed in has to be four characters, dot included.
    return name.size() > 4 && platform::equalsIgnoreCase(name.substr(name.size() - 4), extension);
}

std::string withoutExtension(const std::string& name)
{
    return name.substr(0, name.size() - 4);
}

std::string removeFile(const std::filesystem::path& file)
{
    std::error_code error;
    // For a missing file remove returns false without setting the error, so a file already gone
    // counts as deleted.
    std::filesystem::remove(file, error);
    return error ? file.string() + ": " + error.message() : std::string();
}

}  // namespace

std::vector<ReportEntry> ListReports(const std::filesystem::path& dataFolder)
{
    std::vector<ReportEntry> reports;
    std::set<std::string> csvBases;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, as the iterator then starts at its end.
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder, error)) {
        if (!entry.is_regular_file(error))
            continue;
        const std::string name = entry.path().filename().string();
        if (hasExtension(name, ".txt"))
            reports.push_back({name, false});
        else if (hasExtension(name, ".csv"))
            csvBases.insert(withoutExtension(name));
    }
    // Directory entries come in no fixed order, so the CSV names are matched only after all of
    // them have been gathered.
    for (ReportEntry& report : reports)
        report.hasCsv = csvBases.count(withoutExtension(report.fileName)) != 0;
    std::sort(reports.begin(), reports.end(), [](const ReportEntry& a, const ReportEntry& b) {
        const std::string left = platform::toLower(a.fileName);
        const std::string right = platform::toLower(b.fileName);
        // Names that differ only in case fall back to an exact comparison, which keeps their order
        // the same from one listing to the next.
        return left != right ? left < right : a.fileName < b.fileName;
    });
    return reports;
}

std::optional<std::filesystem::path> ReportFile(const std::filesystem::path& dataFolder, const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return std::nullopt;
    // Only the name has been judged; a path comes back even when no such file exists.
    return dataFolder / name;
}

std::string CsvNameOf(const std::string& reportName)
{
    return reportName.size() < 3 ? reportName : reportName.substr(0, reportName.size() - 3) + "csv";
}

std::string DeleteReport(const std::filesystem::path& dataFolder, const std::string& name, bool withCsv)
{
    const std::optional<std::filesystem::path> report = ReportFile(dataFolder, name);
    if (!report)
        return "\"" + name + "\" is not a report of the data folder";
    std::string problems = removeFile(*report);
    if (withCsv) {
        const std::string csvProblem = removeFile(dataFolder / CsvNameOf(name));
        // The CSV is tried even when the report could not be deleted. The separator appears only
        // when both failed.
        problems += (problems.empty() || csvProblem.empty() ? "" : "; ") + csvProblem;
    }
    return problems;
}

}  // namespace results
