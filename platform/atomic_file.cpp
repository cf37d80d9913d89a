#include "platform/atomic_file.h"

#include "platform/write_steps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

WriteStepHook stepHook = nullptr;

// Before each step: 0 to make it, or the errno the step fails with (set in errno too).
int announce(WriteStep step)
{
    const int injected = stepHook != nullptr ? stepHook(step) : 0;
    if (injected != 0)
        errno = injected;
    return injected;
}

WriteResult failure(const std::string& reason)
{
    return {false, reason};
}

WriteResult written(const std::filesystem::path& path)
{
    return {true, {}, path};
}

std::string systemError(int code)
{
    return std::strerror(code);
}

// A temporary file beside the final one, removed again unless it was given its final name.
class TemporaryFile {
public:
    // Opened with the permissions `mode` asks for less the user's umask, as any new file is, so
    // the saved file reads like one the user's other programs write. Fails with errno set.
    bool create(const std::filesystem::path& finalPath, mode_t mode)
    {
        std::random_device seed;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".saving-%08x", static_cast<unsigned>(seed()));
            path_ = finalPath.parent_path() / ("." + finalPath.filename().string() + suffix);
            if (announce(WriteStep::Open) != 0) {
                path_.clear();
                return false;
            }
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd_ >= 0 || errno != EEXIST)
                return fd_ >= 0;
        }
        return false;
    }

    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

    // Writes everything and makes it durable before the file gets its name.
    bool writeAndSync(std::string_view data, std::string* error)
    {
        for (std::size_t done = 0; done < data.size();) {
            const ssize_t written =
                announce(WriteStep::Write) != 0 ? -1 : ::write(fd_, data.data() + done, data.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                *error = systemError(written < 0 ? errno : ENOSPC);
                return false;
            }
            done += static_cast<std::size_t>(written);
        }
        if (announce(WriteStep::Sync) != 0 || ::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0) {
            *error = systemError(errno);
            return false;
        }
        return true;
    }

    bool setMode(mode_t mode) { return ::fchmod(fd_, mode) == 0; }

    const std::filesystem::path& path() const { return path_; }
    // The file has its final name: nothing to remove.
    void release() { path_.clear(); }

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

// A new name in a folder survives a power cut only once the folder itself is on the disk.
void syncFolder(const std::filesystem::path& file)
{
    if (announce(WriteStep::SyncFolder) != 0)
        return;
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

constexpr mode_t kNewFileMode = 0666;

}  // namespace

WriteResult WriteNewFile(const std::filesystem::path& path, std::string_view data)
{
    TemporaryFile temporary;
    if (!temporary.create(path, kNewFileMode))
        return failure(systemError(errno));
    std::string error;
    if (!temporary.writeAndSync(data, &error))
        return failure(error);
    // A hard link gives the data its final name only if that name is free, in one step; the
    // temporary name is then dropped with the temporary file.
    if (announce(WriteStep::Name) == 0 && ::link(temporary.path().c_str(), path.c_str()) == 0) {
        syncFolder(path);
        return written(path);
    }
    const int code = errno;
    if (code == EEXIST)
        return failure("a file of that name already exists");
    if (code != EPERM && code != EOPNOTSUPP)
        return failure(systemError(code));
    // A file system without hard links: check, then rename; the program is the folder's only writer.
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored))
        return failure("a file of that name already exists");
    if (announce(WriteStep::Name) != 0 || ::rename(temporary.path().c_str(), path.c_str()) != 0)
        return failure(systemError(errno));
    temporary.release();
    syncFolder(path);
    return written(path);
}

WriteResult ReplaceFile(const std::filesystem::path& path, std::string_view data)
{
    // A file that is replaced keeps its permissions, as it would if it were rewritten in place.
    struct stat existing {};
    const bool replacing = ::stat(path.c_str(), &existing) == 0;
    TemporaryFile temporary;
    if (!temporary.create(path, kNewFileMode))
        return failure(systemError(errno));
    if (replacing && !temporary.setMode(existing.st_mode & 07777))
        return failure(systemError(errno));
    std::string error;
    if (!temporary.writeAndSync(data, &error))
        return failure(error);
    if (announce(WriteStep::Name) != 0 || ::rename(temporary.path().c_str(), path.c_str()) != 0)
        return failure(systemError(errno));
    temporary.release();
    syncFolder(path);
    return written(path);
}

namespace {

// The append under the file's lock; `data` is given what the file ends with, if anything, to say
// what to write.
WriteResult append(const std::filesystem::path& path, const std::function<std::string(std::optional<char> last)>& data)
{
    const int fd = announce(WriteStep::Open) != 0
                       ? -1
                       : ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, kNewFileMode);
    if (fd < 0)
        return failure(systemError(errno));
    // Another program appending to the same file waits its turn, so no two records interleave;
    // an append that fails half-way is taken back, so the next one does not start mid-line.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    const off_t start = ::lseek(fd, 0, SEEK_END);
    const auto fail = [fd, start](int code) {
        if (start >= 0 && ::ftruncate(fd, start) == 0)
            ::fsync(fd);
        ::close(fd);
        return failure(systemError(code));
    };
    std::optional<char> last;
    char byte = 0;
    if (start > 0 && ::pread(fd, &byte, 1, start - 1) == 1)
        last = byte;
    const std::string text = data(last);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written =
            announce(WriteStep::Write) != 0 ? -1 : ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(written < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(written);
    }
    if (announce(WriteStep::Sync) != 0 || ::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0)
        return failure(systemError(errno));
    syncFolder(path);
    return written(path);
}

}  // namespace

WriteResult AppendToFile(const std::filesystem::path& path, std::string_view data)
{
    return append(path, [data](std::optional<char>) { return std::string(data); });
}

WriteResult AppendLine(const std::filesystem::path& path, std::string_view line)
{
    return append(path, [line](std::optional<char> last) {
        return (last && *last != '\n' ? "\r\n" : "") + std::string(line) + "\r\n";
    });
}

void SetWriteStepHook(WriteStepHook hook)
{
    stepHook = hook;
}

}  // namespace platform
