#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sourcecal {

// The contents of a calibration file as the program writes it into the test set.
struct CalTable {
    std::string date;  // level-loss files only, sent as it stands
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::vector<double> values;  // row by row
    double at(std::size_t row, std::size_t column) const { return values[row * columns + column]; }
};

struct GenericRead {
    bool ok = false;
    CalTable table;
    std::string error;  // names the file, the line and what is wrong
};

// The generic data file of a calibration file: the program folder's "ModGenericData" folder,
// the file name and ".txt".
std::filesystem::path GenericDataFile(const std::filesystem::path& programFolder, const std::string& calFile);

// A level-loss generic file: one text split at ";" into fields: an unused field, the date, the
// row count R, the column count C, then R x C values row by row, with "." as decimal point
// whatever the locale. The whole file is checked before anything is written with it.
GenericRead ReadLevelLossGeneric(const std::filesystem::path& file);

// An RFIO generic file: one value a line from the second line on, row by row, each the number at
// the start of its line with "." as decimal point, for the fixed size of the file.
GenericRead ReadRfioGeneric(const std::filesystem::path& file, std::size_t rows, std::size_t columns);

}  // namespace sourcecal
