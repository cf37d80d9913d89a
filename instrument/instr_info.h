#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace instrument {

inline constexpr const char* kInstrInfoFileName = "InstrInfo.txt";
// The types a type line may name.
inline constexpr const char* kInstrumentTypes[] = {"Power Meter", "Test Set", "Signal Generator"};

// The text after the first "=" of a line (the whole line when it has none), blanks trimmed.
std::string ParseValue(std::string_view line);

class InstrInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// InstrInfo.txt: which text in an "*idn?" reply makes an instrument a power meter, a test set or
// a signal generator. A line starting "@Model" gives the model text, the line after it the type;
// every other line is a comment.
class InstrInfoTable {
public:
    struct ModelLine {
        std::string model;
        std::string type;
        int lineNumber;
    };

    // Throws InstrInfoError when the file cannot be read or a model line has no line after it.
    static InstrInfoTable load(const std::filesystem::path& path);
    static InstrInfoTable parse(std::string_view text, const std::string& source);

    // The first model line, in file order, whose model text occurs in the reply.
    const ModelLine* match(std::string_view idnReply) const;
    // Why the table makes no instrument of the reply, as a sentence: no model text occurs in it, or
    // the type line after the model line that matches names no instrument type. Nothing when the
    // table makes one of it.
    std::optional<std::string> whyNoInstrument(std::string_view idnReply) const;

    const std::vector<ModelLine>& models() const { return models_; }

private:
    std::vector<ModelLine> models_;
};

}  // namespace instrument
