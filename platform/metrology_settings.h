#pragma once

#include "platform/ini_file.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// A standard the bench uses, from the settings' [Standards] section:
// "Standard = <role>, <model>, <serial number>, <calibration due date, YYYY-MM-DD>[, <its
// calibration certificate's number>]".
struct StandardSetting {
    std::string role;  // "Power meter", "Power sensor", "Signal generator"
    std::string model;
    std::string serial;
    std::string dueDate;
    std::string certificate{};  // empty when the settings name none
};

// What a sensor model contributes to a power reading's uncertainty, from the settings'
// [Uncertainty] section: "Sensor = <model>, <cal factor %>, <linearity %>, <reflection>[,
// expanded | limit]". The cal factor's figure is an expanded uncertainty (k = 2) from the
// sensor's calibration certificate unless the line says it is a data-sheet limit.
struct SensorUncertaintySetting {
    std::string model;
    double calFactorPercent = 0;
    double linearityPercent = 0;
    double reflection = 0;
    bool calFactorIsLimit = false;
};

struct UncertaintySettings {
    std::vector<SensorUncertaintySetting> sensors;
    // The test set's source reflection coefficient ("SourceReflection = 0.2"); nothing: the default.
    std::optional<double> sourceReflection;
    // The reflection coefficient of the power splitter's output that feeds the sensor
    // ("SplitterReflection = 0.1"); nothing: the default.
    std::optional<double> splitterReflection;
};

// A person who may authorise certificates, from the [Laboratory] section:
// "Signatory = <name>, <role>, <salted password hash>".
struct SignatorySetting {
    std::string name;
    std::string role;
    std::string passwordHash;
};

// The laboratory that issues the certificates, from the [Laboratory] section.
struct LaboratorySettings {
    std::string name;
    std::string address;
    std::vector<SignatorySetting> signatories;
    // The bounds of the conditions the results hold in ("Temperature = 18, 28", "Humidity = 20,
    // 80"): a certificate made outside them says so.
    double lowestTemperatureC = 18;
    double highestTemperatureC = 28;
    double lowestHumidityPercent = 20;
    double highestHumidityPercent = 80;
};

struct MetrologySettings {
    std::vector<StandardSetting> standards;
    UncertaintySettings uncertainty;
    LaboratorySettings laboratory;
};

// Reads the three sections; a line that is not as above throws IniError naming the file and line.
MetrologySettings ReadMetrologySettings(const IniFile& ini);

}  // namespace platform
