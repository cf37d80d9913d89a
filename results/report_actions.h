#pragma once

#include <filesystem>
#include <string>

namespace results {

// The question before a report (and, when it has one, its CSV) is deleted.
std::string DeleteQuestion(const std::string& name, bool withCsv);

struct ConvertOutcome {
    bool ok = false;
    std::filesystem::path csvFile;
    std::string message;  // for the user when it failed
};

// Converts a saved report of the data folder to its CSV beside it, replacing an older CSV in
// one step. A report that cannot be converted leaves no CSV behind.
ConvertOutcome ConvertSavedReport(const std::filesystem::path& dataFolder, const std::string& name);

}  // namespace results
