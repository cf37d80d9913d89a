/*
 * Puts a report into a new file in the data folder, either as its text or in a comma-separated
 * form for the factory. SaveReport drives the rest: it makes the folder, prepares the contents
 * once, asks NextReportFile for a free name and hands both to WriteNewFile, looking for another
 * name when that one has been taken. No state is kept between calls; the numbering comes from the
 * files on disk.
 */
#include "results/file_saver.h"

#include "platform/atomic_file.h"
#include "platform/text.h"
#include "results/report_columns.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace results {
namespace {

std::string lastCharacters(const std::string& text, std::size_t count)
{
    return text.size() <= count ? text : text.substr(text.size() - count);
}

}  // namespace

std::filesystem::path DataFolder(const std::filesystem::path& programFolder)
{
    return programFolder / "data";
}

// Different serials can come out alike: "A/1" and "A 1" both give "A_1" and so share one run of
// numbers.
std::string FileNameSerial(const std::string& serial)
{
    std::string safe = serial;
    for (char& c : safe) {
        // isalnum is undefined for a negative char, which a byte above 127 can be, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            c = '_';
    }
    return safe;
}

std::filesystem::path NextReportFile(const std::filesystem::path& folder, const std::string& serial,
                                     const std::string& ending)
{
    const std::string base = FileNameSerial(serial) + "-";
    for (unsigned n = 1;; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%03u", n);
        // The ending is part of the name looked up, so "X-001.txt" does not keep "X-001F.csv" from
        // being chosen.
        const std::filesystem::path candidate = folder / (base + number + ending);
        std::error_code ignored;
        if (!std::filesystem::exists(candidate, ignored))
            return candidate;
    }
}

std::string FactoryCsv(const std::string& report)
{
    const std::vector<std::string> lines = platform::splitCrLf(report);
    const std::size_t highest = lines.size() - 1;
    const auto line = [&lines](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };
    std::string csv;
    const auto write = [&csv](const std::string& text) { csv += text + "\r\n"; };

    write(lastCharacters(line(3), 10));
    const std::string dateLine = line(5).rfind("Comments:", 0) == 0 ? line(6) : line(5);
    write(platform::trim(dateLine).substr(0, 9));

    std::size_t first = 0;
    while (first < lines.size() && lines[first] != "Loopback Path Loss")
        ++first;
    // A title at index 0 has no line before it, and first - 1 would wrap round.
    if (first == lines.size() || first == 0)
        return csv;
    // i stands on the empty line before a block's title.
    std::size_t i = first - 1;
    while (i + 2 < highest) {
        write("");
        write("");
        write(platform::trim(line(i + 1)));
        write("");
        // Skips the empty line, the title and the line under it. The rows then run to the next
        // empty line or to index highest - 3: with highest 40, row 37 is the last, i ends at 38
        // and the outer loop stops as well.
        i += 3;
        for (; i + 3 <= highest && !lines[i].empty(); ++i) {
            const ReportLineFields f = SplitReportLine(lines[i]);
            write(f.name + ",Results = ," + f.actual + ",LL = ," + f.lower + ",UL = ," + f.upper + "," + f.unit + "," +
                  f.failMark);
        }
    }
    return csv;
}

SaveOutcome SaveReport(const std::filesystem::path& dataFolder, const std::string& serial, const std::string& report,
                       bool factoryFeatures)
{
    SaveOutcome outcome;
    std::error_code error;
    std::filesystem::create_directories(dataFolder, error);
    if (error) {
        outcome.file = dataFolder;
        outcome.error = error.message();
        return outcome;
    }
    const std::string contents = factoryFeatures ? FactoryCsv(report) : report + "\r\n";
    const std::string ending = factoryFeatures ? "F.csv" : ".txt";
    // Another program may take a name between the look and the write: then try the next one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        outcome.file = NextReportFile(dataFolder, serial, ending);
        const platform::WriteResult written = platform::WriteNewFile(outcome.file, contents);
        outcome.saved = written.ok;
        outcome.error = written.error;
        // This must match WriteNewFile's wording exactly, as it alone leads to another try; other
        // failures end the loop at once, and after five taken names the last error is returned.
        if (written.ok || written.error != "a file of that name already exists")
            break;
    }
    return outcome;
}

std::string SaveFailureMessage(const SaveOutcome& outcome)
{
    return "The report could not be saved as " + outcome.file.string() + ": " + outcome.error +
           ". Nothing was lost: the report is still here, so it can be printed, or saved again once the "
           "problem is mended.";
}

}  // namespace results
