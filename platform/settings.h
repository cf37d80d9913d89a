#pragma once

#include "platform/metrology_settings.h"

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// System: the machine's VISA library; Simulated: the built-in bench; Sockets: no VISA library at
// all, only the socket and Prologix resources the aliases name; LinuxGpib: a GPIB board driven by
// linux-gpib.
enum class VisaBackend { System, Simulated, Sockets, LinuxGpib };

// A GPIB resource name that reaches its instrument through a socket resource, as written in the
// settings file's [Aliases] section ("GPIB0::14::INSTR = TCPIP0::gateway::5025::SOCKET");
// ", GreetingMs = 50" after the target names a peer that greets each new connection within that
// many milliseconds.
struct ResourceAliasSetting {
    std::string name;
    std::string target;
    int line = 0;
    std::uint32_t greetingMs = 0;
    // ", Port = 1024" after a VXI-11 target names the port of its core channel, for a host
    // without a portmapper; 0: the host's portmapper says.
    std::uint16_t port = 0;
};

// Where the companion programs are started from.
struct CompanionSettings {
#ifdef _WIN32
    bool windowsInstallPaths = true;
#else
    bool windowsInstallPaths = false;
#endif
    // With the Windows install paths: the folder whose presence picks the "(x86)" path.
    std::filesystem::path programFilesX86 = "c:\\Program Files (x86)";
    // Without them: the programs' paths; empty until the program folder is known.
    std::filesystem::path burstwise;
    std::filesystem::path benchproof;
};

// The program folder's settings file. Which VISA backend drives the bus is chosen here, never in
// code: a bench PC points at its VISA library, a demonstration or test machine at the simulated
// bench description.
struct AppSettings {
    // The file they were read from, for the messages about them; empty when there was none.
    std::filesystem::path file;
    VisaBackend visaBackend = VisaBackend::System;
    std::filesystem::path visaLibrary = "libvisa.so";
    // linux-gpib's library, for Backend = linux-gpib.
    std::filesystem::path gpibLibrary = "libgpib.so.0";
    std::filesystem::path simulatedBench;  // absolute; empty when none is named
    std::vector<ResourceAliasSetting> resourceAliases;
    // Every VISA call written to the data folder's trace file and shown in the trace window.
    bool visaTrace = false;
    CompanionSettings companions;
    // The passwords of the diagnostic self test's login, as salted hashes only.
    std::vector<std::string> loginPasswordHashes;
    // Whether the source calibration reads a calibration file back into the data folder before
    // it first writes into it.
    bool backupCalibrationData = true;
    // The standards the bench uses with their due dates, and the uncertainty of its sensors.
    MetrologySettings metrology;

    // Reads `<folder>/<fileName>`. A missing file gives the defaults; a malformed one throws
    // IniError naming the file and line. Relative paths are taken from the program folder.
    static AppSettings load(const std::filesystem::path& programFolder, const std::string& fileName);
};

}  // namespace platform
