/*
 * Compares the folders on disk, not by spelling, so links and relative paths match too; if the
 * comparison fails, the state stays beside the bench.
 */
#include "sim/server/state_folder.h"

namespace sim {

std::filesystem::path BenchStateFolder(const std::filesystem::path& benchFile, const platform::ProgramFolders& folders)
{
    std::error_code error;
    const std::filesystem::path benchFolder = std::filesystem::absolute(benchFile, error).parent_path();
    if (folders.readOnly != folders.writable && std::filesystem::equivalent(benchFolder, folders.readOnly, error))
        return folders.writable;
    return {};
}

}  // namespace sim
