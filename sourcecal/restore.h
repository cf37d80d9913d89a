#pragma once

#include "platform/clock.h"
#include "platform/prompter.h"
#include "sourcecal/cal_backup.h"
#include "sourcecal/cal_file_transfer.h"

#include <filesystem>
#include <string>

namespace sourcecal {

// What the restore asks of its window (frmRestore).
class RestoreView {
public:
    virtual ~RestoreView() = default;
    virtual void setCaption(const std::string& caption) = 0;
    // Adds to the list of files being stored.
    virtual void addFileLine(const std::string& line) = 0;
};

// Which generic files the task selector asked for.
struct RestoreChoice {
    bool rfio = false;       // "Replaced the RFIO module"
    bool option002 = false;  // "Installed Option 002 Hardware"
};

// Installs generic calibration files after a module replacement or an Option 002 installation:
// the RFIO group, then the second source group, each file from its generic data file. A file
// whose generic data is missing or broken is named to the user and skipped whole; nothing of it
// reaches the test set.
class CalibrationFileRestore {
public:
    // With `backup`, each file is saved before it is written and offered back when its write fails.
    CalibrationFileRestore(CalFileTransfer& transfer, platform::Prompter& prompter, platform::Clock& clock,
                           std::filesystem::path programFolder, std::optional<CalBackup> backup = std::nullopt);

    void Run(RestoreView& view, const RestoreChoice& choice);
    void RestoreLevelCalFile(RestoreView& view, int index);
    void RestoreRfioCalFile(RestoreView& view, int index);

private:
    // Saves the file first when backups are kept; false when the write must not start.
    bool saved(const std::string& name, std::size_t columns);
    // After a file's write: a whole one needs no backup any more; a failed one offers to put the
    // saved contents back.
    void written(const std::string& name, bool ok);

    CalFileTransfer& transfer_;
    platform::Prompter& prompter_;
    platform::Clock& clock_;
    std::filesystem::path programFolder_;
    std::optional<CalBackup> backup_;
    bool anyWritten_ = false;
};

}  // namespace sourcecal
