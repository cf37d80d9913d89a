#pragma once

#include "platform/run_end.h"
#include "results/run_record.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace results {

// How a runner's run ends, gathered as it goes: for the window's status line, and for the line the
// task selector shows once the window has closed (appended to `runEnds`), both until the next run
// starts. A run of several passes (Loop Tests) ends with the verdict of all of them together, the
// worst one (ABORTED before INCOMPLETE before FAIL before PASS): a pass that failed or was cut short
// is never hidden by the passes around it. The report and record it names are the last pass's.
class RunEndTally {
public:
    RunEndTally(RunKind kind, std::vector<platform::RunEnd>& runEnds);

    // Run Test: a new run; nothing of the last one counts or shows any more.
    void begin();
    // A pass ended with this verdict and its record (nothing: none was kept); its report is not
    // saved yet.
    void passEnded(const std::string& verdict, std::optional<std::filesystem::path> record);
    // The run ended short of its passes (stopped, the script unreadable): its verdict is no better
    // than `verdict`, and the note says why when the verdict alone does not.
    void endedShort(const std::string& verdict, std::string note = {});
    // The last pass's report saved there (Save All), or, once the run has ended, the report of it
    // that the window saved (Save Current Results).
    void reportSaved(std::filesystem::path file);
    // The run has ended: its line is added to the selector's. `state` is what it left the
    // instrument in, when the engineer must know it.
    void end(std::string state = {});
    // What the window leaves the instrument in as it closes: said on the line of its last run, or,
    // without a run, on a line of its own.
    void leftInstrument(std::string state);

    // The ended run (nothing while it goes on or before the first); `withState` false leaves out
    // the state of the instrument, for a window whose own caption says it.
    std::optional<platform::RunEnd> ended(bool withState = true) const;

private:
    // `inWindow`: as the runner's window says it, else as the selector's line.
    platform::RunEnd runEnd(bool withState, bool inWindow) const;
    platform::RunEnd selectorLine() const;
    void updateSelectorLine();

    std::string run_;
    std::vector<platform::RunEnd>& runEnds_;
    std::vector<std::string> passVerdicts_;
    std::string verdict_;  // the worst so far; empty before anything ended
    std::string shortNote_;
    std::string state_;
    std::optional<std::filesystem::path> report_;
    std::optional<std::filesystem::path> record_;
    std::optional<std::size_t> line_;  // the ended run's line among the selector's
    platform::RunEnd lineShown_;       // what that line says
};

}  // namespace results
