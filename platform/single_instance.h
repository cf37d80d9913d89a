#pragma once

#include <filesystem>
#include <string>

namespace platform {

// One running copy of a program per user: a lock on a file in the user's runtime folder. The
// system drops the lock when the process ends, however it ends, so a crash never leaves the
// program locked out.
class SingleInstance {
public:
    SingleInstance(const std::string& programName, const std::filesystem::path& folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another copy holds the lock (or the lock file cannot be made).
    bool acquired() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The user's runtime folder: $XDG_RUNTIME_DIR, or a folder of the user's own in the temporary
// folder when the session has none.
std::filesystem::path UserRuntimeFolder();

}  // namespace platform
