#pragma once

#include <filesystem>

namespace platform {

// Where a program reads its delivered data and where it writes.
struct ProgramFolders {
    // Help pictures, scripts, tables, generic calibration data, the delivered settings and bench
    // files: the program folder, or the installed share folder beside an installed program.
    std::filesystem::path readOnly;
    // Where everything the programs write goes (data/ with reports, CSV files, records and
    // backups; logs/ with the pass/fail log and the trace; the simulated bench's state), and where
    // settings the user changes are looked for first: the program folder's own when it is
    // writable (a build tree, a portable install), otherwise the user's data location.
    std::filesystem::path writable;
};

inline constexpr const char* kInstalledDataName = "linkwright";

// The folders of a program started from `programFolder`. The user's data location is
// $XDG_DATA_HOME/linkwright, or ~/.local/share/linkwright without it; it is created when needed.
ProgramFolders LocateFolders(const std::filesystem::path& programFolder);

// The logs of the writable folder (the pass/fail log, the I/O trace): apart from the reports in
// data/, so that what lists the reports lists reports alone.
std::filesystem::path LogsFolder(const std::filesystem::path& writableFolder);

// Moves a file that an earlier version kept elsewhere into `folder` (created when needed), unless
// the folder holds one of its name already. A move that cannot be made leaves the file where it
// was, nothing lost.
void MoveIntoFolder(const std::filesystem::path& file, const std::filesystem::path& folder);

}  // namespace platform
