#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A problem in a settings or description file, naming the file and line so the user can mend it.
class IniError : public std::runtime_error {
public:
    IniError(const std::string& source, int line, const std::string& problem);
    const std::string& source() const { return source_; }
    int line() const { return line_; }

private:
    std::string source_;
    int line_;
};

// A plain INI file: "[section]" headers, "key = value" lines, blank lines and comments starting
// with ';' or '#'. Section and key names compare without regard to case; a key may repeat, and
// its values keep their order.
class IniFile {
public:
    struct Entry {
        std::string key;
        std::string value;
        int line;
    };
    struct Section {
        std::string name;
        int line;
        std::vector<Entry> entries;
    };

    static IniFile parse(const std::string& text, const std::string& source);
    // Throws IniError (line 0) when the file cannot be read.
    static IniFile load(const std::filesystem::path& path);

    const std::string& source() const { return source_; }
    const std::vector<Section>& sections() const { return sections_; }
    const Section* section(const std::string& name) const;

    std::optional<std::string> value(const std::string& section, const std::string& key) const;
    std::string valueOr(const std::string& section, const std::string& key,
                        const std::string& fallback) const;

private:
    std::string source_;
    std::vector<Section> sections_;
};

// Case-insensitive lookup of the last value of a key within one section.
const IniFile::Entry* findEntry(const IniFile::Section& section, const std::string& key);

}  // namespace platform
