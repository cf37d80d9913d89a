#pragma once

#include "instrument/gpib.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "sourcecal/cal_file_transfer.h"
#include "sourcecal/generic_data.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sourcecal {

// Where backups go and for which test set; a bench where time matters more than the backup
// switches it off in the settings.
struct CalBackupSettings {
    std::filesystem::path folder;  // the data folder
    std::string serial;            // the test set's serial number
    std::function<std::tm()> localTime;
};

// Keeps the test set's calibration data safe from a run that fails half-way. Before the first
// write into a file, its current contents are read back cell by cell and saved in the data
// folder (in the level-loss generic layout, named by serial number, file and time); if the run
// then fails or is aborted, the user is offered to write them back. Only reads are added: the
// run's own writes are unchanged. Each cell costs one query: the cells are read as one batch
// whose error queue is read once at its end.
class CalBackup {
public:
    CalBackup(instrument::clsGPIB& gpib, platform::Prompter& prompter, platform::Clock& clock,
              CalBackupSettings settings);

    // Saves the file's contents. When they cannot be read (a test set whose firmware does not
    // know the file queries) or saved, the user is told why and asked whether to go on without
    // a backup; false when the answer is no, and then the write must not start.
    bool Save(const std::string& file, std::size_t columns);
    // The file was written whole: there is nothing to put back for it.
    void Settled(const std::string& file);
    // Offers, file by file, to write back what was saved. A write-back leaves the contents
    // active and stores nothing: the test set's stored copy is the one the failed write never
    // reached, and anything else active stays the user's to store or not.
    void OfferRestore(CalFileTransfer& transfer);

    struct Saved {
        std::string file;
        std::filesystem::path path;
        CalTable table;
    };
    const std::vector<Saved>& saved() const { return saved_; }

    // A test set that does not know the file queries is not waited for long.
    static constexpr long kProbeTimeoutMs = 5000;

private:
    // The contents, or why they could not be read.
    std::optional<CalTable> read(const std::string& file, std::size_t columns, std::string* problem);

    instrument::clsGPIB& gpib_;
    platform::Prompter& prompter_;
    platform::Clock& clock_;
    CalBackupSettings settings_;
    std::vector<Saved> saved_;
};

// The text of a saved table, as ReadLevelLossGeneric reads it back.
std::string BackupText(const std::string& file, const CalTable& table);

}  // namespace sourcecal
