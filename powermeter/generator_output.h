#pragma once

#include <optional>
#include <string_view>

namespace powermeter {

// What a script's command to the signal generator does to its RF output: on (true), off (false, a
// reset too), or nothing (any other command, the modulation's output among them).
std::optional<bool> SwitchesOutput(std::string_view command);

// The frequency in MHz a script's command to the signal generator sets ("freq 824.01 MHz"; a
// number without a unit is in Hz); nothing for any other command.
std::optional<double> SetsFrequencyMHz(std::string_view command);

}  // namespace powermeter
