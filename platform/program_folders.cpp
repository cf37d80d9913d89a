/*
 * Decides where a program reads its delivered data and where it writes. LocateFolders() picks the
 * read-only folder first, because the writable one depends on that choice. File system errors are
 * ignored throughout, so a folder that could not be created shows up only when something is
 * written there.
 */
#include "platform/program_folders.h"

#include <cstdlib>
#include <unistd.h>

namespace platform {
namespace {

// An installed program's delivered data lives in <prefix>/share/linkwright beside <prefix>/bin.
std::filesystem::path readOnlyFolder(const std::filesystem::path& programFolder)
{
    // From /opt/x/bin this gives /opt/x/share/linkwright.
    const std::filesystem::path installed = programFolder.parent_path() / "share" / kInstalledDataName;
    std::error_code ignored;
    // Data found beside the program wins over an installed share folder.
    if (!std::filesystem::exists(programFolder / "InstrInfo.txt", ignored) &&
        std::filesystem::is_directory(installed, ignored))
        return installed;
    return programFolder;
}

std::filesystem::path userDataFolder()
{
    // A relative or empty XDG_DATA_HOME is passed over, so the result never depends on the current
    // directory through it.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return std::filesystem::path(xdg) / kInstalledDataName;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "share" / kInstalledDataName;
}

}  // namespace

ProgramFolders LocateFolders(const std::filesystem::path& programFolder)
{
    ProgramFolders folders{readOnlyFolder(programFolder), programFolder};
    // An installed program never writes beside itself, even for a user who could.
    if (folders.readOnly == programFolder && ::access(programFolder.c_str(), W_OK) == 0)
        return folders;
    folders.writable = userDataFolder();
    std::error_code ignored;
    std::filesystem::create_directories(folders.writable, ignored);
    return folders;
}

std::filesystem::path LogsFolder(const std::filesystem::path& writableFolder)
{
    return writableFolder / "logs";
}

void MoveIntoFolder(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    std::error_code ignored;
    const std::filesystem::path target = folder / file.filename();
    // Checked before the rename, which on POSIX would replace an existing target.
    if (!std::filesystem::is_regular_file(file, ignored) || std::filesystem::exists(target, ignored))
        return;
    std::filesystem::create_directories(folder, ignored);
    // A rename cannot cross file systems; the ignored error then leaves the file in its old place.
    std::filesystem::rename(file, target, ignored);
}

}  // namespace platform
