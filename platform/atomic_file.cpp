#include "platform/atomic_file.h"

#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

WriteResult failure(const std::string& reason)
{
    return {false, reason};
}

std::string systemError(int code)
{
    return std::strerror(code);
}

// Writes everything to the open temporary file and makes it durable.
bool writeAndSync(QTemporaryFile& file, std::string_view data, std::string* error)
{
    if (file.write(data.data(), static_cast<qint64>(data.size())) != static_cast<qint64>(data.size()) ||
        !file.flush()) {
        *error = file.errorString().toStdString();
        return false;
    }
    if (::fsync(file.handle()) != 0) {
        *error = systemError(errno);
        return false;
    }
    return true;
}

}  // namespace

WriteResult WriteNewFile(const std::filesystem::path& path, std::string_view data)
{
    QTemporaryFile temporary(QString::fromStdString((path.parent_path() / ".saving-XXXXXX").string()));
    if (!temporary.open())
        return failure(temporary.errorString().toStdString());
    std::string error;
    if (!writeAndSync(temporary, data, &error))
        return failure(error);
    // A hard link gives the data its final name only if that name is free, in one step; the
    // temporary name is then dropped with the temporary file.
    const QByteArray temporaryName = temporary.fileName().toLocal8Bit();
    if (::link(temporaryName.constData(), path.c_str()) == 0)
        return {};
    const int code = errno;
    if (code == EEXIST)
        return failure("a file of that name already exists");
    if (code != EPERM && code != EOPNOTSUPP)
        return failure(systemError(code));
    // A file system without hard links: check, then rename; the program is the folder's only writer.
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored))
        return failure("a file of that name already exists");
    temporary.setAutoRemove(false);
    if (std::rename(temporaryName.constData(), path.c_str()) != 0) {
        const int renameError = errno;
        temporary.setAutoRemove(true);
        return failure(systemError(renameError));
    }
    return {};
}

WriteResult ReplaceFile(const std::filesystem::path& path, std::string_view data)
{
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString().toStdString());
    if (file.write(data.data(), static_cast<qint64>(data.size())) != static_cast<qint64>(data.size())) {
        file.cancelWriting();
        return failure(file.errorString().toStdString());
    }
    if (!file.commit())
        return failure(file.errorString().toStdString());
    return {};
}

}  // namespace platform
