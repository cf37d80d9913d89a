/*
 * Launches a program detached, after checking that its path names an executable file, with the
 * program's own folder as working directory.
 */
#include "platform/process_starter.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {

bool SystemProcessStarter::start(const std::filesystem::path& program)
{
    const QFileInfo file(QString::fromStdString(program.string()));
    if (program.empty() || !file.isFile() || !file.isExecutable())
        return false;
    return QProcess::startDetached(file.absoluteFilePath(), {}, file.absolutePath());
}

}  // namespace platform
