/*
 * Turns a script's text into the flat list of statements the run steps through. CompileScript
 * finds the procedure, copies its lines with the marks substituted, repeats loop bodies once per
 * frequency, and finally has checkMeasurements look at the expanded result. The lines and
 * sourceLines vectors grow together, so a message can name the file line even for a statement that
 * a loop copied many times. IsMeasurement and MeasurementLength define which lines form a
 * measurement, and checkMeasurements must agree with them on that layout.
 */
#include "powermeter/script_compiler.h"

#include "platform/text.h"

namespace powermeter {
namespace {

// The procedure and loop markers must equal the whole line, so a trailing space keeps them from
// matching; "@EndScript" is compared by the line's key instead.
constexpr const char* kProcedure = "@Procedure";
constexpr const char* kEndScript = "@EndScript";
constexpr const char* kBeginLoop = "@BeginLoop";
constexpr const char* kEndLoop = "@EndLoop";

// The search goes on behind the inserted text, so a replacement that contains the mark cannot loop
// for ever. The mark itself must not be empty.
void replaceAll(std::string& text, const std::string& mark, const std::string& by)
{
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
}

bool isEndScript(const std::string& line)
{
    return platform::GetKey(line) == kEndScript;
}

// Expects a line number counted from 1, as sourceLines holds it.
std::string where(const std::string& fileName, std::size_t line)
{
    return fileName + ", line " + std::to_string(line);
}

// The next line from `from` on that is not blank; `lines.size()` when there is none.
std::size_t nextFilled(const std::vector<std::string>& lines, std::size_t from)
{
    while (from < lines.size() && platform::trim(lines[from]).empty())
        ++from;
    return from;
}

// "*" leaves that side without a limit.
bool isLimit(const std::string& value)
{
    return value == "*" || platform::parseDecimal(value).has_value();
}

// Checks every measurement's lines; the first problem found, if any.
std::optional<ScriptError> checkMeasurements(const CompiledScript& script, const std::string& fileName)
{
    static const char* const kParts[] = {"lower limit", "upper limit", "unit", "name"};
    // Starts at 1 because element 0 is the empty placeholder.
    for (std::size_t i = 1; i < script.size(); ++i) {
        if (!IsMeasurement(script.lines[i]))
            continue;
        const std::string at = where(fileName, script.sourceLines[i]);
        const std::string statement = "the measurement \"" + platform::trim(script.lines[i]) + "\"";
        if (i + 1 >= script.size())
            return ScriptError{"Notification", at + ": " + statement + " has no modifier line after it."};
        const std::string modifier = platform::GetKey(script.lines[i + 1]);
        // A "ref" or "calc" modifier brings one extra line. With the measurement at 10 and "ref"
        // at 11, the extra line is 12, the limits are 13 and 14, the unit 15 and the name 16; with
        // another modifier the limits start at 12.
        std::size_t first = i + 2 + (modifier == "ref" || modifier == "calc" ? 1 : 0);
        for (std::size_t part = 0; part < 4; ++part) {
            if (first + part >= script.size())
                return ScriptError{"Notification", at + ": " + statement + " has no " + kParts[part] + " line."};
        }
        const std::string lower = platform::GetValue(script.lines[first]);
        const std::string upper = platform::GetValue(script.lines[first + 1]);
        for (const auto& [value, line] : {std::pair{lower, first}, std::pair{upper, first + 1}}) {
            if (!isLimit(value))
                return ScriptError{"Notification", where(fileName, script.sourceLines[line]) + ": the limit \"" + value +
                                                       "\" of " + statement + " is neither a number nor \"*\"."};
        }
        if (lower == "*" && upper == "*")
            return ScriptError{"Notification", at + ": " + statement +
                                                   " has \"*\" for both limits, so it could never fail."};
        // Jumps to the name line, so that a modifier, unit or name that happens to look like a
        // query isn't checked as a measurement of its own.
        i = first + 3;
    }
    return std::nullopt;
}

}  // namespace

// The lists are parallel: one index selects a frequency and its limit. The limit is filled in
// second, so a "{lim}" inside a frequency entry would be replaced too.
std::string SubstituteMarks(const std::string& line, const ChannelLists& channels, std::size_t index)
{
    std::string text = line;
    replaceAll(text, "{fsg}", index < channels.frequencies.size() ? channels.frequencies[index] : std::string());
    replaceAll(text, "{lim}", index < channels.limits.size() ? channels.limits[index] : std::string());
    return text;
}

bool IsMeasurement(const std::string& line)
{
    const std::string key = platform::GetKey(line);
    if (key != "pm" && key != "sg" && key != "ts")
        return false;
    const std::string value = platform::GetValue(line);
    return value.find('?') != std::string::npos && value.find("opc?") == std::string::npos;
}

std::optional<std::size_t> MeasurementLength(const CompiledScript& script, std::size_t statement)
{
    if (statement + 1 >= script.size())
        return std::nullopt;
    const std::string modifier = platform::GetKey(script.lines[statement + 1]);
    // The length is 5 or 6. In a script of size 12, a measurement at 6 fits with length 5, as its
    // name is element 11, but with "ref" it would need element 12 and gives nothing.
    const std::size_t length = 1 + (modifier == "ref" || modifier == "calc" ? 1 : 0) + 4;
    if (statement + length >= script.size())
        return std::nullopt;
    return length;
}

CompileResult CompileScript(const std::string& text, const std::string& fileName, const ChannelLists& channels)
{
    CompileResult result;
    CompiledScript& script = result.script;
    const std::vector<std::string> lines = platform::splitCrLf(text);
    const auto add = [&](std::size_t line, std::size_t index) {
        script.lines.push_back(SubstituteMarks(lines[line], channels, index));
        script.sourceLines.push_back(line + 1);
    };

    std::size_t i = 0;
    while (i < lines.size() && lines[i] != kProcedure)
        ++i;
    if (i == lines.size()) {
        result.error = ScriptError{"Notification", fileName + ": there is no \"@Procedure\" line, so there is "
                                                              "nothing to run."};
        return result;
    }
    for (i = nextFilled(lines, i + 1); i < lines.size() && !isEndScript(lines[i]);) {
        if (lines[i] != kBeginLoop) {
            // Outside a loop, the marks take the first channel's entries.
            add(i, 0);
            i = nextFilled(lines, i + 1);
            continue;
        }
        // Loops cannot nest: a second "@BeginLoop" ends the search just as the end of the script
        // does, and the first loop is then reported as not closed.
        std::size_t end = i + 1;
        while (end < lines.size() && lines[end] != kEndLoop && lines[end] != kBeginLoop && !isEndScript(lines[end]))
            ++end;
        if (end == lines.size() || lines[end] != kEndLoop) {
            result.error = ScriptError{"Developer Notification",
                                       "There is an @BeginLoop without an @EndLoop.\r\n\r\n" + where(fileName, i + 1) +
                                           ": the loop is not closed before " +
                                           (end == lines.size() ? "the end of the file." : "line " + std::to_string(end + 1) + ".")};
        }
        // The frequencies alone set the number of passes: three body lines and four frequencies
        // give twelve statements, and an empty list drops the body. Blank lines within a body are
        // kept, while those outside loops are skipped.
        for (std::size_t f = 0; f < channels.frequencies.size(); ++f) {
            for (std::size_t body = i + 1; body < end; ++body)
                add(body, f);
        }
        // For an unclosed loop the lines found so far have been expanded by now, so the returned
        // script is partial and goes with the error.
        if (result.error)
            return result;
        i = nextFilled(lines, end + 1);
    }
    if (i == lines.size()) {
        result.error = ScriptError{"Notification", fileName + ": the procedure has no \"@EndScript\" line; the file "
                                                              "may have been cut short."};
        return result;
    }
    // Checked after expansion because a limit may come from a "{lim}" mark and is only known once
    // substituted. A channel without a limit entry leaves an empty value, which is refused here.
    result.error = checkMeasurements(script, fileName);
    return result;
}

}  // namespace powermeter
