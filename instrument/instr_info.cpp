/*
 * Turns the instrument table's text into pairs of model text and type, and picks the pair that
 * applies to an identity reply. load reads the file and hands its text to parse; match scans the
 * resulting pairs in file order, and whyNoInstrument builds on match to explain a reply that leads
 * to no known type.
 */
#include "instrument/instr_info.h"

#include "platform/text.h"
#include "platform/text_file.h"

namespace instrument {

std::string ParseValue(std::string_view line)
{
    const std::size_t equals = line.find('=');
    return platform::trim(equals == std::string_view::npos ? line : line.substr(equals + 1));
}

InstrInfoTable InstrInfoTable::load(const std::filesystem::path& path)
{
    std::string text;
    if (!platform::ReadWholeFile(path, &text))
        throw InstrInfoError("The instrument table " + path.string() + " could not be opened.");
    return parse(text, path.string());
}

InstrInfoTable InstrInfoTable::parse(std::string_view text, const std::string& source)
{
    InstrInfoTable table;
    const std::vector<std::string> lines = platform::splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The text must start in the first column: an indented "@Model" is passed over like a
        // comment.
        if (lines[i].rfind("@Model", 0) != 0)
            continue;
        const int lineNumber = static_cast<int>(i) + 1;
        // A file that ends in a line break leaves one empty piece after the last line.
        const bool lastLine = i + 1 == lines.size() || (i + 2 == lines.size() && lines[i + 1].empty());
        if (lastLine)
            throw InstrInfoError("The instrument table " + source + " ends with the model line " +
                                 std::to_string(lineNumber) + " (\"" + lines[i] +
                                 "\"), which needs a type line after it.");
        table.models_.push_back({ParseValue(lines[i]), ParseValue(lines[i + 1]), lineNumber});
    }
    return table;
}

const InstrInfoTable::ModelLine* InstrInfoTable::match(std::string_view idnReply) const
{
    for (const ModelLine& line : models_) {
        // The first hit wins, so a longer model text must stand before a shorter one it contains:
        // with "AB1" listed ahead of "AB12", a reply holding "AB12" gets the type of "AB1".
        if (idnReply.find(line.model) != std::string_view::npos)
            return &line;
    }
    return nullptr;
}

std::optional<std::string> InstrInfoTable::whyNoInstrument(std::string_view idnReply) const
{
    const ModelLine* line = match(idnReply);
    if (line == nullptr)
        return "No model line's text occurs in it.";
    for (const char* type : kInstrumentTypes) {
        if (line->type == type)
            return std::nullopt;
    }
    return "Line " + std::to_string(line->lineNumber + 1) + " gives it the type \"" + line->type +
           "\", which is none of \"Power Meter\", \"Test Set\" and \"Signal Generator\".";
}

}  // namespace instrument
