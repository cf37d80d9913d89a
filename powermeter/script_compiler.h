#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace powermeter {

// The statements of a script in execution order, loops expanded and marks substituted. Element 0
// is empty; each statement keeps the line of the file it came from, for messages.
struct CompiledScript {
    std::vector<std::string> lines{std::string()};
    std::vector<std::size_t> sourceLines{0};

    std::size_t size() const { return lines.size(); }
};

// Why a script cannot run, as the user is told it.
struct ScriptError {
    std::string title;
    std::string text;
};

struct CompileResult {
    CompiledScript script;
    std::optional<ScriptError> error;  // the run must not start when set
};

// The channel data a script's "{fsg}" and "{lim}" marks take their entries from.
struct ChannelLists {
    std::vector<std::string> frequencies;
    std::vector<std::string> limits;
};

// Replaces every "{fsg}" and "{lim}" of a line by entry `index` of the lists (empty past their end).
std::string SubstituteMarks(const std::string& line, const ChannelLists& channels, std::size_t index);

// Compiles a script's text: the procedure between "@Procedure" and "@EndScript", each
// "@BeginLoop" ... "@EndLoop" body repeated once per channel frequency. Beyond what the runner
// itself checks, a script is refused (with the file, the line and what was expected) when it has
// no "@Procedure" or no "@EndScript", a loop is not closed, or a measurement lacks its modifier,
// limit, unit or name lines, has a limit that is neither a number nor "*", or "*" on both sides.
// A pure function: no instrument, no window.
CompileResult CompileScript(const std::string& text, const std::string& fileName, const ChannelLists& channels);

// True for a "pm", "sg" or "ts" statement whose value is a query other than an "opc?" wait: the
// lines after it belong to the measurement.
bool IsMeasurement(const std::string& line);

// How many lines after a measurement statement belong to it: the modifier, the line after a
// "ref" or "calc" modifier, the two limits, the unit and the name. Nothing past the end.
std::optional<std::size_t> MeasurementLength(const CompiledScript& script, std::size_t statement);

}  // namespace powermeter
