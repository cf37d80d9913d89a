/*
 * Writes generic calibration files into the test set, one after the other, for the groups the user
 * chose. Each file takes the same path: its generic data is read and checked, the present contents
 * are saved if backups are kept, the file is written, and written() settles the backup or offers
 * it back. A file that fails a step does not stop the files after it. Run finally waits for the
 * stores to be confirmed if at least one write succeeded.
 */
#include "sourcecal/restore.h"

namespace sourcecal {

CalibrationFileRestore::CalibrationFileRestore(CalFileTransfer& transfer, platform::Prompter& prompter,
                                               platform::Clock& clock, std::filesystem::path programFolder,
                                               std::optional<CalBackup> backup)
    : transfer_(transfer),
      prompter_(prompter),
      clock_(clock),
      programFolder_(std::move(programFolder)),
      backup_(std::move(backup))
{
}

bool CalibrationFileRestore::saved(const std::string& name, std::size_t columns)
{
    // Without backups there is nothing to save and the write may go ahead.
    return !backup_ || backup_->Save(name, columns);
}

void CalibrationFileRestore::written(const std::string& name, bool ok)
{
    // One success is enough to need the confirmation in Run, and a later failure must not clear
    // the flag.
    anyWritten_ = anyWritten_ || ok;
    if (!backup_)
        return;
    if (ok)
        backup_->Settled(name);
    else
        backup_->OfferRestore(transfer_);
}

void CalibrationFileRestore::Run(RestoreView& view, const RestoreChoice& choice)
{
    clock_.pumpEvents();
    if (choice.rfio) {
        view.setCaption("RFIO Cal Files");
        RestoreLevelCalFile(view, 3);
        RestoreLevelCalFile(view, 4);
        RestoreRfioCalFile(view, 1);
        RestoreRfioCalFile(view, 2);
        RestoreRfioCalFile(view, 3);
    }
    // Level-loss file 4 and RFIO file 2 belong to both groups, so with both choices set they are
    // written in each.
    if (choice.option002) {
        view.setCaption("Second Source Cal Files");
        RestoreLevelCalFile(view, 2);
        RestoreLevelCalFile(view, 4);
        RestoreRfioCalFile(view, 2);
    }
    // Each file ends with a store the test set carries out on its own time; the files are safe
    // only once it says so, and a test set switched off before that has lost the last of them.
    if (anyWritten_)
        transfer_.ConfirmStored();
}

void CalibrationFileRestore::RestoreLevelCalFile(RestoreView& view, int index)
{
    const std::string name = LevelLossFileName(index);
    view.addFileLine(name + " ... \r\n");
    clock_.pumpEvents();
    const GenericRead generic = ReadLevelLossGeneric(GenericDataFile(programFolder_, name));
    if (!generic.ok) {
        prompter_.tell("Notification", generic.error + " The file " + name + " was not written.");
        return;
    }
    // The save comes after the generic data has proved readable, so a broken generic file costs no
    // transfer from the test set.
    if (!saved(name, generic.table.columns))
        return;
    written(name, transfer_.WriteLevelLossFile(name, index == 2 || index == 4 ? 2 : 1, generic.table));
}

void CalibrationFileRestore::RestoreRfioCalFile(RestoreView& view, int index)
{
    const RfioFile& file = RfioFileOf(index);
    view.addFileLine(std::string(file.name) + " ...\r\n");
    clock_.pumpEvents();
    const GenericRead generic = ReadRfioGeneric(GenericDataFile(programFolder_, file.name), file.rows, file.columns);
    if (!generic.ok) {
        prompter_.tell("Notification", generic.error + " The file " + std::string(file.name) + " was not written.");
        return;
    }
    // Returning here skips written() too: nothing was written, so there is no backup to settle or
    // offer back.
    if (!saved(file.name, file.columns))
        return;
    written(file.name, transfer_.WriteRfioFile(file.name, generic.table));
}

}  // namespace sourcecal
