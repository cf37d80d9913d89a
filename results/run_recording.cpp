#include "results/run_recording.h"

#include "platform/version_text.h"
#include "results/record_files.h"
#include "results/standards_check.h"

namespace results {

std::optional<RunRecord> BeginRunRecord(const RunRecordSettings& settings, RunKind kind, const std::string& program,
                                        RunInstruments instruments, platform::Prompter& prompter)
{
    RunRecord record;
    record.kind = kind;
    record.started = RecordTimeStamp(settings.localTime());
    record.program = program + " " + platform::ProgramVersionText();
    record.instruments = std::move(instruments);
    record.standards = StandardsUsed(record.instruments, settings.standards, record.started.substr(0, 10));
    if (!AcceptStandards(record.standards, prompter))
        return std::nullopt;
    return record;
}

void SaveRunRecord(const std::filesystem::path& dataFolder, RunRecord& record, const std::string& verdict,
                   platform::Prompter& prompter)
{
    record.verdict = verdict;
    const platform::WriteResult written = WriteRunRecord(dataFolder, record);
    if (!written)
        prompter.tell("Notification", "The record of this verification could not be saved: " + written.error +
                                          " The results are not affected.");
}

}  // namespace results
