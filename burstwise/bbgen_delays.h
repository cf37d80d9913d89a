#pragma once

#include "burstwise/visa_session.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace burstwise {

// The reference values of the baseband generator's delay tables, from the two files in the
// program folder or, for a file that is not there, the values built into the program.
struct DelayReferences {
    // Row x 5 + column, rows and columns 0 to 4.
    std::array<double, 25> delaySettingTable{36, 60, 87, 84, 60, 36, 60, 87, 84, 60, 0, 0, 0,
                                             0,  0,  36, 60, 87, 0,  0,  0,  0,  0,  0, 0};
    std::array<double, 5> dataDelayTable{0.000646098, 0, 0.00003367, 0.00003367, 0};
    bool delaySettingFromDefaults = true;
    bool dataDelayFromDefaults = true;
    // Why a reference file that is there cannot be used (which file, which line, what is wrong);
    // the calibration then writes nothing.
    std::optional<std::string> problem;
};

inline constexpr const char* kDelaySettingFile = "T530_bbgen_delay_setting_cal_data.txt";
inline constexpr const char* kDataDelayFile = "T530_bbgen_data_delay_cal_data.txt";

// Reads both files (readDelaySettingFile, readDataDelayFile). Each line holds one number, blanks
// around it allowed; blank lines at the very end of the file are no values. A file that is not
// there leaves the built-in values. A file that is there but holds fewer or more values than its
// table, or a line (an empty one too) whose text is no number, is a problem: half a table from the
// file and half built in, a word read as 0, or values moved a row by a line too many, would be
// written into the test set as if they were the reference.
DelayReferences ReadDelayReferences(const std::filesystem::path& programFolder);

// The grid's marker of a calibration that wrote: "C:" and, for each table, "D" when it came from
// its file or "H" when built in ("C:DH").
std::string CalibrationMarker(const DelayReferences& references);
inline constexpr const char* kCalibrationFailedMarker = "C:Error";

struct DelayCalibration {
    bool settingsDiffered = false;
    bool dataDiffered = false;
    // Set when the calibration could not be done as it must: the reference files, a comparison
    // the test set did not answer, a write it refused (its tables are written back), or a store
    // it did not take or finish. Nothing is stored then.
    std::optional<std::string> failure;
    bool wrote() const { return settingsDiffered || dataDiffered; }
};

// calibrateBbgenDelays: compares both sources' tables with the references and, where anything
// differs, writes the references into both sources, stores the calibration data and waits until
// the store has finished. The writes go inside the test set's calibration write dialogue, which it
// needs to take them.
DelayCalibration CalibrateBbgenDelays(clsVisa& visa, visa::ViSession vi, const DelayReferences& references);

// A store that has not finished after this long has failed.
inline constexpr std::int64_t kStoreLimitMs = 120000;

}  // namespace burstwise
