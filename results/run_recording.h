#pragma once

#include "platform/prompter.h"
#include "results/run_record.h"

#include <optional>
#include <string>

namespace results {

// How a run that the engineer stopped over its standards (BeginRunRecord gave nothing) ended.
inline constexpr const char* kStoppedOverAStandard =
    "Stopped before it began: a standard is not known to be in calibration.";

// A run's record begun: started now by `program` (with its version), with its instruments and
// the standards among them, the engineer asked about any standard not known to be in calibration.
// Nothing when the engineer chose to stop.
std::optional<RunRecord> BeginRunRecord(const RunRecordSettings& settings, RunKind kind, const std::string& program,
                                        platform::RunInstruments instruments, platform::Prompter& prompter);

// Saves the record with its verdict and returns where it went. A record that cannot be written is
// told (nothing is returned); the run's report is not affected.
std::optional<std::filesystem::path> SaveRunRecord(const std::filesystem::path& dataFolder, RunRecord& record, const std::string& verdict,
                   platform::Prompter& prompter);

}  // namespace results
