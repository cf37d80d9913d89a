#include "platform/single_instance.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

SingleInstance::SingleInstance(const std::string& programName, const std::filesystem::path& folder)
{
    const std::filesystem::path lockFile = folder / (programName + ".lock");
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0)
        ::close(fd_);  // closing drops the lock
}

std::filesystem::path UserRuntimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0')
        return runtime;
    // A folder only this user may enter, so no one else can take or plant the lock file; one
    // that someone else made under that name is not used.
    // Asked before anything can show what went wrong: a temporary folder that is not there (a
    // wrong TMPDIR) leaves the home folder, not an exception.
    std::error_code noTemporaryFolder;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(noTemporaryFolder);
    if (!noTemporaryFolder) {
        const std::filesystem::path folder = temporary / ("linkwright-" + std::to_string(::getuid()));
        ::mkdir(folder.c_str(), 0700);
        struct stat info {};
        if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
            (info.st_mode & 077) == 0)
            return folder;
    }
    const char* home = std::getenv("HOME");
    std::error_code noWorkingFolder;
    return home != nullptr ? std::filesystem::path(home) : std::filesystem::current_path(noWorkingFolder);
}

}  // namespace platform
