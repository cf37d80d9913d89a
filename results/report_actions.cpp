/*
 * Turns a saved report into a CSV beside it and words the question asked before a deletion. The
 * conversion is a chain: the name becomes a path, the file is read, its text converted, and the
 * result written. The first step that fails returns its message for the user while ok is still
 * false.
 */
#include "results/report_actions.h"

#include "platform/atomic_file.h"
#include "platform/text_file.h"
#include "results/csv_conversion.h"
#include "results/results_folder.h"


namespace results {

std::string DeleteQuestion(const std::string& name, bool withCsv)
{
    return "Are you sure you want to delete " + name + (withCsv ? " and .csv?" : "?");
}

ConvertOutcome ConvertSavedReport(const std::filesystem::path& dataFolder, const std::string& name)
{
    ConvertOutcome outcome;
    const std::optional<std::filesystem::path> report = ReportFile(dataFolder, name);
    if (!report) {
        outcome.message = "\"" + name + "\" is not a report of the data folder.";
        return outcome;
    }
    std::string text;
    if (!platform::ReadWholeFile(*report, &text)) {
        outcome.message = "The report " + report->string() + " could not be read.";
        return outcome;
    }
    const CsvConversion conversion = ConvertReportToCsv(text);
    if (!conversion.ok) {
        outcome.message = "The report " + report->string() + " cannot be converted: " + conversion.error + ".";
        return outcome;
    }
    outcome.csvFile = dataFolder / CsvNameOf(name);
    // Reached only once the whole text has converted. csvFile is already set here and stays set
    // when the write fails, so callers must go by ok.
    const platform::WriteResult written = platform::ReplaceFile(outcome.csvFile, conversion.csv);
    if (!written) {
        outcome.message = "The CSV file " + outcome.csvFile.string() + " could not be written: " + written.error + ".";
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace results
