#pragma once

#include <optional>
#include <string_view>

namespace powermeter {

// What a script's command to the signal generator does to its RF output: on (true), off (false, a
// reset too), or nothing (any other command, the modulation's output among them).
std::optional<bool> SwitchesOutput(std::string_view command);

}  // namespace powermeter
