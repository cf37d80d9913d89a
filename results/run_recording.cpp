/*
 * Opens a run's record before the measurements and saves it with the verdict after them.
 * BeginRunRecord fills in all but the points and verdict, and may end the run at the standards
 * question; the caller adds the points and hands the same record to SaveRunRecord.
 */
#include "results/run_recording.h"

#include "platform/version_text.h"
#include "results/record_files.h"
#include "results/standards_check.h"

namespace results {

std::optional<RunRecord> BeginRunRecord(const RunRecordSettings& settings, RunKind kind, const std::string& program,
                                        platform::RunInstruments instruments, platform::Prompter& prompter)
{
    RunRecord record;
    record.kind = kind;
    // The clock is read once, so the start time, its UTC offset and the date used for the due
    // dates agree even around midnight.
    const std::tm now = settings.localTime();
    record.started = RecordTimeStamp(now);
    record.utcOffset = RecordUtcOffset(now);
    record.program = program + " " + platform::ProgramVersionText();
    record.instruments = std::move(instruments);
    // The first ten characters of "2026-12-13T09:05:07" are the date, "2026-12-13".
    record.standards = StandardsUsed(record.instruments, settings.standards, record.started.substr(0, 10));
    if (!AcceptStandards(record.standards, prompter))
        return std::nullopt;
    // Only a power meter verification feeds its sensor through a splitter; the other runs put the
    // sensor on the test set's port.
    if (!record.instruments.sensor.empty())
        record.budget = BudgetBasisFor(settings.uncertainty, record.instruments.sensor,
                                       kind == RunKind::PowerMeterVerification);
    return record;
}

std::optional<std::filesystem::path> SaveRunRecord(const std::filesystem::path& dataFolder, RunRecord& record,
                                                   const std::string& verdict, platform::Prompter& prompter)
{
    // The verdict must be set before writing, and it stays in the caller's record even when the
    // write fails.
    record.verdict = verdict;
    const platform::WriteResult written = WriteRunRecord(dataFolder, record);
    if (written)
        return written.path;
    prompter.tell("Notification", "The record of this verification could not be saved: " + written.error +
                                      " The results are not affected.");
    return std::nullopt;
}

}  // namespace results
