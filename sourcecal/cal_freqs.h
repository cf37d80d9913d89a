#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sourcecal {

// The calibration frequencies of CalFreqs.txt in the program folder: one whole number of MHz a
// line. `lines` holds them as written, then one empty line, as a file ending in a line break
// reads; the highest index is `last()` (N): the frequencies are lines 0 to N - 1.
struct CalFrequencies {
    std::vector<std::string> lines;
    std::size_t last() const { return lines.size() - 1; }
    double megahertz(std::size_t line) const;
};

struct CalFreqsRead {
    bool ok = false;
    CalFrequencies table;
    std::string error;  // names the file and line
};

inline constexpr const char* kCalFreqsFileName = "CalFreqs.txt";

// The frequencies a verification checks, in MHz, whatever the calibration frequencies are.
inline constexpr int kVerificationMHz[] = {425, 875, 975, 1875, 1975, 2025, 2700};

// Reads and checks the file: at least four frequencies (the first two and the last are not
// measured), each a whole number of MHz from 10 to 3000, rising. Nothing is sent to an
// instrument on a file that fails.
CalFreqsRead ReadCalFreqs(const std::filesystem::path& programFolder);

}  // namespace sourcecal
