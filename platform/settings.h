#pragma once

#include <filesystem>
#include <string>

namespace platform {

enum class VisaBackend { System, Simulated };

// The program folder's settings file. Which VISA backend drives the bus is chosen here, never in
// code: a bench PC points at its VISA library, a demonstration or test machine at the simulated
// bench description.
struct AppSettings {
    VisaBackend visaBackend = VisaBackend::System;
    std::filesystem::path visaLibrary = "libvisa.so";
    std::filesystem::path simulatedBench;  // absolute; empty when none is named

    // Reads `<folder>/<fileName>`. A missing file gives the defaults; a malformed one throws
    // IniError naming the file and line. Relative paths are taken from the program folder.
    static AppSettings load(const std::filesystem::path& programFolder, const std::string& fileName);
};

}  // namespace platform
