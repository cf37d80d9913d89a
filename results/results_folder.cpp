/*
 * Lists the saved reports of the data folder, tells which flow wrote each one, and deletes them on
 * request. ListReports gathers names, times and kinds in one pass over the folder and pairs
 * reports with their CSV files afterwards; ReportListLine turns an entry into display text. For
 * deletion a name goes through ReportFile first, and the CSV name is derived from it only after it
 * has passed. Nothing is kept between calls, so each listing shows the folder as it is then.
 */
#include "results/results_folder.h"

#include "platform/text.h"
#include "results/run_record.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <set>

namespace results {
namespace {

// Compares the last four characters in any case, so `extension` must be four long with its dot. A
// file named just ".txt" does not count, which also leaves withoutExtension a name to return.
bool hasExtension(const std::string& name, const char* extension)
{
    return name.size() > 4 && platform::equalsIgnoreCase(name.substr(name.size() - 4), extension);
}

std::string withoutExtension(const std::string& name)
{
    return name.substr(0, name.size() - 4);
}

// What each flow's report begins with (a title centred, so blanks first), and the flow.
struct ReportTitle {
    const char* start;
    RunKind kind;
};
constexpr std::array<ReportTitle, 3> kTitles{{
    {"RF POWER METER ACCURACY TEST RESULTS", RunKind::PowerMeterVerification},
    {"T530 FIELD UPGRADE VERIFICATION TEST RESULTS", RunKind::Option003},
    {"Serial Number: ", RunKind::SourceVerification},
}};

std::string localMinute(std::filesystem::file_time_type written)
{
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it becomes a time_t.
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

std::string removeFile(const std::filesystem::path& file)
{
    std::error_code error;
    // Removing a file that does not exist sets no error, so it gives an empty text just as a
    // successful removal does.
    std::filesystem::remove(file, error);
    return error ? file.string() + ": " + error.message() : std::string();
}

}  // namespace

std::vector<ReportEntry> ListReports(const std::filesystem::path& dataFolder)
{
    std::vector<ReportEntry> reports;
    // A CSV may turn up before or after its report, so the base names are collected first and
    // matched after the loop. The match minds case: "Unit7.TXT" pairs with "Unit7.csv" but not
    // with "unit7.csv".
    std::set<std::string> csvBases;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder, error)) {
        if (!entry.is_regular_file(error))
            continue;
        const std::string name = entry.path().filename().string();
        if (hasExtension(name, ".txt"))
            reports.push_back({name, false, ReportKind(entry.path()), entry.last_write_time(error)});
        else if (hasExtension(name, ".csv"))
            csvBases.insert(withoutExtension(name));
    }
    for (ReportEntry& report : reports)
        report.hasCsv = csvBases.count(withoutExtension(report.fileName)) != 0;
    std::sort(reports.begin(), reports.end(), [](const ReportEntry& a, const ReportEntry& b) {
        const std::string left = platform::toLower(a.fileName);
        const std::string right = platform::toLower(b.fileName);
        // Names that differ only in case are equal in lower case; comparing them as written gives
        // them a fixed order too.
        return left != right ? left < right : a.fileName < b.fileName;
    });
    return reports;
}

std::string ReportKind(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string first;
    // If the file cannot be read the line stays empty, matches no title and gives an empty kind.
    std::getline(in, first);
    first = platform::trim(first);
    for (const ReportTitle& title : kTitles) {
        if (first.rfind(title.start, 0) == 0)
            return RunKindTitle(title.kind);
    }
    return {};
}

std::string ReportListLine(const ReportEntry& report, std::size_t entryWidth)
{
    std::string entry = report.listText();
    // Pads short entries so that the times line up, and never cuts a long one: at width 12,
    // "a.txt*" gets 6 blanks.
    entry.resize(std::max(entry.size(), entryWidth), ' ');
    const std::string line = entry + "  " + localMinute(report.written);
    return report.kind.empty() ? line : line + "  " + report.kind;
}

std::optional<std::filesystem::path> ReportFile(const std::filesystem::path& dataFolder, const std::string& name)
{
    // A null character would end the name early when it reaches the system, so it is refused along
    // with separators. Whether the file exists is not checked.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return std::nullopt;
    return dataFolder / name;
}

std::string CsvNameOf(const std::string& reportName)
{
    // The dot stays, so "Unit7.txt" becomes "Unit7.csv". Names under three characters come back
    // unchanged, as the subtraction would wrap around.
    return reportName.size() < 3 ? reportName : reportName.substr(0, reportName.size() - 3) + "csv";
}

std::string DeleteReport(const std::filesystem::path& dataFolder, const std::string& name, bool withCsv)
{
    const std::optional<std::filesystem::path> report = ReportFile(dataFolder, name);
    if (!report)
        return "\"" + name + "\" is not a report of the data folder";
    std::string problems = removeFile(*report);
    // The CSV is tried even when the report could not be removed, and "; " parts the two problems
    // only when both failed.
    if (withCsv) {
        const std::string csvProblem = removeFile(dataFolder / CsvNameOf(name));
        problems += (problems.empty() || csvProblem.empty() ? "" : "; ") + csvProblem;
    }
    return problems;
}

}  // namespace results
