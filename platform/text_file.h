#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Reads a whole file into `text`; false when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& file, std::string* text);

}  // namespace platform
