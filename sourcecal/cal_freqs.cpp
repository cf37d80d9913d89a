/*
 * Turns the text of the frequency list into a checked table, or into one message that names the
 * file and, for a bad line, its number. Checking stops at the first failure, and `ok` becomes true
 * only after the last check, so a caller must test it before using the table. Each accepted line
 * is replaced by the plain decimal text of its parsed number.
 */
#include "sourcecal/cal_freqs.h"

#include "platform/text.h"
#include "platform/text_file.h"

namespace sourcecal {
namespace {

constexpr long long kLowestMHz = 10;
constexpr long long kHighestMHz = 3000;
constexpr std::size_t kFewestFrequencies = 4;

}  // namespace

// `at` throws std::out_of_range for an index past the table, while a line that does not parse as
// an integer gives 0.
double CalFrequencies::megahertz(std::size_t line) const
{
    return static_cast<double>(platform::parseInteger(lines.at(line)).value_or(0));
}

CalFreqsRead ReadCalFreqs(const std::filesystem::path& programFolder)
{
    const std::filesystem::path file = programFolder / kCalFreqsFileName;
    CalFreqsRead read;
    std::string text;
    if (!platform::ReadWholeFile(file, &text)) {
        read.error = "The calibration frequency file " + file.string() + " cannot be opened.";
        return read;
    }
    std::vector<std::string> lines = platform::splitLines(text);
    // A last line without its line break still counts as a frequency.
    if (lines.back().empty())
        lines.pop_back();
    // Starting from 0 lets the first line pass the rising test below, because the range check has
    // already required at least 10.
    long long previous = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string where = "The calibration frequency file " + file.string() + ", line " + std::to_string(i + 1);
        const std::optional<long long> value = platform::parseInteger(lines[i]);
        if (!value || *value < kLowestMHz || *value > kHighestMHz) {
            read.error = where + ": \"" + lines[i] + "\" is no whole number of MHz from 10 to 3000.";
            return read;
        }
        if (*value <= previous) {
            read.error = where + ": " + std::to_string(*value) + " MHz does not rise above the line before.";
            return read;
        }
        previous = *value;
        lines[i] = std::to_string(*value);
    }
    if (lines.size() < kFewestFrequencies) {
        read.error = "The calibration frequency file " + file.string() + " holds " + std::to_string(lines.size()) +
                     " frequencies; a calibration needs at least 4.";
        return read;
    }
    // The closing empty line makes last() equal the number of frequencies: four of them give five
    // lines and last() = 4.
    lines.emplace_back();
    read.table.lines = std::move(lines);
    read.ok = true;
    return read;
}

}  // namespace sourcecal
