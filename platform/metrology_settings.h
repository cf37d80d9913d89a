#pragma once

#include "platform/ini_file.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// A standard the bench uses, from the settings' [Standards] section:
// "Standard = <role>, <model>, <serial number>, <calibration due date, YYYY-MM-DD>".
struct StandardSetting {
    std::string role;  // "Power meter", "Power sensor", "Signal generator"
    std::string model;
    std::string serial;
    std::string dueDate;
};

// What a sensor model contributes to a power reading's uncertainty, from the settings'
// [Uncertainty] section: "Sensor = <model>, <cal factor % (k = 2)>, <linearity %>, <reflection>".
struct SensorUncertaintySetting {
    std::string model;
    double calFactorPercent = 0;
    double linearityPercent = 0;
    double reflection = 0;
};

struct MetrologySettings {
    std::vector<StandardSetting> standards;
    std::vector<SensorUncertaintySetting> sensors;
    // The test set's source reflection coefficient ("SourceReflection = 0.2"); nothing: the default.
    std::optional<double> sourceReflection;
};

// Reads both sections; a line that is not as above throws IniError naming the file and line.
MetrologySettings ReadMetrologySettings(const IniFile& ini);

}  // namespace platform
