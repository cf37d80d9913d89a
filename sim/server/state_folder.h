#pragma once

#include "platform/program_folders.h"

#include <filesystem>

namespace sim {

// Where t530-sim keeps the state of the bench in `benchFile`, given its own program's folders:
// beside the bench file, as Linkwright does in a build tree or portable install; but the
// delivered bench of an installed program is read-only, so its state goes into the user's data
// folder, where the installed Linkwright keeps the same bench's state. Empty means beside.
std::filesystem::path BenchStateFolder(const std::filesystem::path& benchFile, const platform::ProgramFolders& folders);

}  // namespace sim
