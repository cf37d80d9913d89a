/*
 * Turns INI text into an ordered list of sections and entries, each with its one-based line number
 * so that later readers can say where a bad value stands. load fetches a file's text and hands it
 * to parse, which throws IniError at the first malformed line. Nothing is merged while parsing:
 * repeated sections and keys stay separate items, and the lookups choose between them, taking the
 * first matching section but the last matching key.
 */
#include "platform/ini_file.h"

#include "platform/text.h"
#include "platform/text_file.h"


namespace platform {

// A line of 0 is left out of the message; it marks a problem with the file as a whole.
IniError::IniError(const std::string& source, int line, const std::string& problem)
    : std::runtime_error(line > 0 ? source + ", line " + std::to_string(line) + ": " + problem
                                  : source + ": " + problem),
      source_(source),
      line_(line)
{
}

IniFile IniFile::parse(const std::string& text, const std::string& source)
{
    IniFile file;
    file.source_ = source;
    int lineNumber = 0;
    for (const std::string& raw : splitLines(text)) {
        ++lineNumber;
        const std::string line = trim(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // The length check refuses "[]", which has both brackets but no name.
            if (line.back() != ']' || line.size() < 3)
                throw IniError(source, lineNumber, "a section header must look like [name]");
            file.sections_.push_back({trim(line.substr(1, line.size() - 2)), lineNumber, {}});
            continue;
        }
        // Only the first "=" divides the line, so "a = b = c" gives the key "a" and the value "b =
        // c".
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            throw IniError(source, lineNumber, "expected \"key = value\", found \"" + line + "\"");
        if (file.sections_.empty())
            throw IniError(source, lineNumber, "\"" + line + "\" stands before any [section]");
        const std::string key = trim(line.substr(0, equals));
        if (key.empty())
            throw IniError(source, lineNumber, "the key before \"=\" is missing");
        file.sections_.back().entries.push_back({key, trim(line.substr(equals + 1)), lineNumber});
    }
    return file;
}

IniFile IniFile::load(const std::filesystem::path& path)
{
    std::string text;
    if (!ReadWholeFile(path, &text))
        throw IniError(path.string(), 0, "the file cannot be read");
    return parse(text, path.string());
}

const IniFile::Section* IniFile::section(const std::string& name) const
{
    for (const Section& s : sections_) {
        if (equalsIgnoreCase(s.name, name))
            return &s;
    }
    return nullptr;
}

const IniFile::Entry* findEntry(const IniFile::Section& section, const std::string& key)
{
    const IniFile::Entry* found = nullptr;
    // The loop runs to the end on purpose: with "Port = 1" and later "port = 2", the second entry
    // replaces the first.
    for (const IniFile::Entry& e : section.entries) {
        if (equalsIgnoreCase(e.key, key))
            found = &e;
    }
    return found;
}

std::optional<std::string> IniFile::value(const std::string& sectionName, const std::string& key) const
{
    const Section* s = section(sectionName);
    if (s == nullptr)
        return std::nullopt;
    const Entry* e = findEntry(*s, key);
    if (e == nullptr)
        return std::nullopt;
    return e->value;
}

std::string IniFile::valueOr(const std::string& sectionName, const std::string& key,
                             const std::string& fallback) const
{
    // The fallback serves only a missing section or key; a line "key =" yields an empty string
    // instead.
    return value(sectionName, key).value_or(fallback);
}

}  // namespace platform
