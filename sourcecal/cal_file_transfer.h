#pragma once

#include "instrument/gpib.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "sourcecal/generic_data.h"

#include <string>

namespace sourcecal {

// The level-loss files by index 1 to 4, (port - 1) x 2 + source, port 1 being RF IN/OUT.
const char* LevelLossFileName(int index);
int LevelLossIndex(int source, int port);

// The RFIO files by index 1 to 3, with their fixed sizes.
struct RfioFile {
    const char* name;
    std::size_t rows;
    std::size_t columns;
};
const RfioFile& RfioFileOf(int index);

// A value on the wire of the level-loss dialect: single precision, six decimals, "." as decimal
// point ("0.500000", "-1.250000").
std::string SixDecimals(double value);
// A value in the RFIO dialect: a blank before a number that is not negative, no leading zero
// below 1, no trailing zeros, up to 15 significant digits (" .5", "-.5", " 12").
std::string ShortForm(double value);

// Whether a file's write ends by storing all written data ("PL13:CAL:STOR"), as installing a
// generic file does, or leaves it active only, as putting a backup back does: that must change
// nothing the user was not asked about, and the test set's stored copy is the one the run never
// touched.
enum class AfterWrite { Store, LeaveActive };

// The dialogues that write calibration files into the test set and store them, with their fixed
// pauses. Every write stops at the first command that fails (the user has been told), so a test
// set that leaves the bus mid-file is not sent the rest. The commands of a file's write dialogue
// go as one batch whose error queue is read once at its end: a cell the test set refused (and
// kept its old value for) fails the write with the test set's own words, and the file is not
// stored. What was written but not stored is only active, and the test set's own non-volatile
// copy stays as it was.
class CalFileTransfer {
public:
    CalFileTransfer(instrument::clsGPIB& gpib, platform::Clock& clock, platform::Prompter& prompter);

    // A level-loss file of source `source` ("1" or "2"), from its table; the source's level
    // correction is off while it is written and on again after. False when a command failed or
    // the test set refused one.
    bool WriteLevelLossFile(const std::string& name, int source, const CalTable& table,
                            AfterWrite after = AfterWrite::Store);
    // An RFIO file in the upper-case dialect. False when a command failed or was refused.
    bool WriteRfioFile(const std::string& name, const CalTable& table, AfterWrite after = AfterWrite::Store);

    // For a write dialogue of the caller's own: one command of the file's batch (false when it
    // failed on the bus), and the batch's end, where the test set's error queue tells whether it
    // took every command (false, the user told, when it refused one).
    bool SendToFile(const std::string& command);
    bool FileAccepted(const std::string& name);

    // Commits all written data to the non-volatile store and waits until the test set is in
    // sync. False, after a message, when the test set does not confirm it.
    bool StoreCalFiles();
    // Waits until a store already sent is in sync; false, after the same message, when the test
    // set does not confirm it.
    bool ConfirmStored();

    // Rewrites the identity of the front panel memory, keeping its part and serial numbers.
    // False, writing nothing, when they cannot be read.
    bool WriteFrontPanelEeprom();

    // Switches the level correction of both sources on, as every end of a calibration leaves it.
    void CorrectionOnForBothSources();

private:
    bool send(const std::string& command);

    instrument::clsGPIB& gpib_;
    platform::Clock& clock_;
    platform::Prompter& prompter_;
};

}  // namespace sourcecal
