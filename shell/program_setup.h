#pragma once

#include "platform/clock.h"
#include "platform/prompter.h"
#include "visa/visa.h"

#include <filesystem>
#include <memory>

namespace shell {

inline constexpr const char* kSettingsFileName = "Linkwright.ini";

// Reads the program folder's settings and opens the VISA backend they choose. A mistake in the
// settings or the bench description is shown to the user, naming the file and line, and ends the
// program (platform::ProgramEnd).
std::unique_ptr<visa::Visa> OpenConfiguredVisa(const std::filesystem::path& programFolder,
                                               platform::Prompter& prompter, const platform::Clock& clock);

}  // namespace shell
