#pragma once

#include "instrument/gpib.h"
#include "option003/path_loss_factors.h"
#include "option003/result_handler.h"
#include "option003/test_tables.h"
#include "platform/clock.h"
#include "platform/locale_info.h"
#include "platform/prompter.h"
#include "shell/result_lines.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace option003 {

// What every Option 003 test works with: the instruments, the report buffer and judge of the
// runner, the path-loss factors, and the runner's PostResult handler, which refreshes the window
// and may hold the run there while it is paused.
struct Opt003Context {
    instrument::clsGPIB& gpib;
    instrument::InstrumentRecord& record;
    platform::Prompter& prompter;
    platform::Clock& clock;
    shell::ResultLines& resultLines;
    clsResultHandler& resultHandler;
    PathLossFactors& pathLoss;
    std::filesystem::path programFolder;
    platform::LocaleId locale;     // the system's, for the numbers people read
    std::string decimalSeparator;  // the system's, as the runner read it
    std::function<void()> postResult;
    std::function<void()> repaint;
    // Switches the test set to another test application (a model such as "K3104A") for a test,
    // through the runner, which keeps track of what a run left active. False after a failure the
    // user has been told of.
    std::function<bool(const std::string& model)> switchApplication;
    // Waits for the test set's restart through the runner, which lets the engineer leave the wait
    // (platform::WaitLeft then goes on up, the test set left restarting). Without a runner: the
    // plain prescribed wait.
    std::function<void(std::int64_t ms, const std::string& purpose)> restartWait;

    void ts(const std::string& command) { gpib.cmd(instrument::kTestSet, command); }
    std::string tsQuery(const std::string& query) { return gpib.Query(instrument::kTestSet, query); }
    void pm(const std::string& command) { gpib.cmd(instrument::kPowerMeter, command); }
    std::string pmQuery(const std::string& query) { return gpib.Query(instrument::kPowerMeter, query); }
    void addLine(std::string line) { shell::AddResultLine(resultLines, std::move(line)); }
    void waitForRestart(std::int64_t ms, const std::string& purpose);
    // The empty line, title and empty line that open a test's block.
    void addTitleBlock(const std::string& title);
    // A number as a table writes it ("-0.5") with the system's decimal separator, as the report
    // shows limits.
    std::string withDecimalSeparator(const std::string& number) const;
    // Judges a measured value against its table limits (as written; empty: none), counts it and
    // adds its report line: the value with `decimals` in the system's format, or "Not read",
    // which fails, when nothing was measured. `frequencyMHz`, when given, goes into the record.
    void addMeasurement(const std::string& name, std::optional<double> value, int decimals,
                        const std::string& lowerLimit, const std::string& upperLimit, const std::string& unit,
                        bool noCanDo, std::optional<double> frequencyMHz = std::nullopt);
};

// Reads a test's table and runs each of its points, raising PostResult after each: the title
// block first, then `runSetup` with the row's fields as written, which returns false to stop
// there. A table that cannot be read is shown to the user (which file, which line), the report
// keeps the same under the test's title and counts the test as a failed step, and it does not run. False when the table could not be read
// or a point stopped the test.
bool RunTableRows(Opt003Context& context, TestTableId table,
                  const std::function<bool(const std::vector<std::string>& fields)>& runSetup);

// Thrown out of a test when the user aborted the run while it was held, so that nothing of the
// held test goes on; the runner catches it.
class RunAborted : public std::runtime_error {
public:
    RunAborted() : std::runtime_error("The Option 003 run was aborted") {}
};

}  // namespace option003
