#pragma once

#include <filesystem>
#include <string>

namespace results {

// The folder of saved reports below the program folder.
std::filesystem::path DataFolder(const std::filesystem::path& programFolder);

// The serial number as a safe part of a file name: anything but letters, digits, "-" and "_"
// becomes "_", so an odd reply from the instrument cannot point a report elsewhere.
std::string FileNameSerial(const std::string& serial);

// The first free "<serial>-NNN<ending>" in the folder, NNN counting from 001 with at least three
// digits; gaps left by deleted reports are filled first, and no existing file is ever chosen.
std::filesystem::path NextReportFile(const std::filesystem::path& folder, const std::string& serial,
                                     const std::string& ending);

// The factory CSV of a report: serial number, date, then one block per test with a line per
// measurement ("name,Results = ,actual,LL = ,lower,UL = ,upper,unit,fail").
std::string FactoryCsv(const std::string& report);

struct SaveOutcome {
    bool saved = false;
    std::filesystem::path file;  // the file written, or the one that could not be
    std::string error;
};

// Saves a report as the next numbered file of the data folder, creating the folder when needed;
// in the factory mode the factory CSV instead. Never leaves a half-written file and never
// replaces a report.
SaveOutcome SaveReport(const std::filesystem::path& dataFolder, const std::string& serial,
                       const std::string& report, bool factoryFeatures);

// The user's message for a save that failed; the report is still in the window.
std::string SaveFailureMessage(const SaveOutcome& outcome);

}  // namespace results
