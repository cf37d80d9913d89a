#pragma once

#include <filesystem>

namespace platform {

// Where a program reads its delivered data and where it writes.
struct ProgramFolders {
    // Help pictures, scripts, tables, generic calibration data, the delivered settings and bench
    // files: the program folder, or the installed share folder beside an installed program.
    std::filesystem::path readOnly;
    // Where everything the programs write goes (data/ with reports, CSV files, logs, records,
    // backups and the trace; the verification reports; the simulated bench's state), and where
    // settings the user changes are looked for first: the program folder's own when it is
    // writable (a build tree, a portable install), otherwise the user's data location.
    std::filesystem::path writable;
};

inline constexpr const char* kInstalledDataName = "linkwright";

// The folders of a program started from `programFolder`. The user's data location is
// $XDG_DATA_HOME/linkwright, or ~/.local/share/linkwright without it; it is created when needed.
ProgramFolders LocateFolders(const std::filesystem::path& programFolder);

}  // namespace platform
