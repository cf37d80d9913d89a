#pragma once

#include <string>
#include <vector>

namespace testing_support {

// One measurement of a sample report.
struct SampleMeasurement {
    std::string name, lower, actual, upper, unit;
};

// A report laid out as the Option 003 runner writes it: the heading lines, the column headings,
// blocks of measurement lines made by the result handler, and the summary. Lines joined with
// CR LF; the text begins with a line break like a saved report.
std::string SampleReport(const std::vector<std::pair<std::string, std::vector<SampleMeasurement>>>& blocks);

// A sample report of about `lines` lines in blocks of twenty measurements.
std::string LargeSampleReport(std::size_t lines);

}  // namespace testing_support
