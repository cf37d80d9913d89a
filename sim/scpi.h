#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim::scpi {

// A command the instrument cannot take, with the standard's error number and text: -1xx for a
// command it cannot parse, -2xx for one it cannot carry out.
class Error : public std::runtime_error {
public:
    Error(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// A header in canonical SCPI form, as a command table writes it once: upper-case letters are
// the short form, the whole mnemonic the long form ("SYSTem"), "[...]" marks an optional node,
// "#" a numeric suffix ("RFS#", 1 when left out), a final "?" a query. "*IDN?" is a common
// command. Any legal spelling of the header matches, in any case.
class Pattern {
public:
    explicit Pattern(std::string_view canonical);

    const std::string& text() const { return text_; }
    bool query() const { return query_; }
    bool common() const { return common_; }

    // The nodes of a received header, upper-case, without the "?": true when they spell this
    // pattern; `suffixes` then holds the value of each "#" node in order.
    bool matches(const std::vector<std::string>& nodes, bool query, std::vector<int>* suffixes) const;

private:
    struct Node {
        std::string longForm;   // upper-case
        std::string shortForm;  // upper-case
        bool optional = false;
        bool suffix = false;
    };
    bool matchFrom(std::size_t pattern, const std::vector<std::string>& nodes, std::size_t node,
                   std::vector<int>* suffixes) const;

    std::string text_;
    std::vector<Node> nodes_;
    bool query_ = false;
    bool common_ = false;
};

// One command of a program message: the header's nodes (upper-case, relative headers resolved
// against the one before, as SCPI's tree rules say) and its parameter text.
struct ProgramCommand {
    std::string text;  // as received, trimmed
    std::vector<std::string> nodes;
    bool query = false;
    bool common = false;
    std::string parameters;
    // The header as a cache key: nodes joined by ":", "?" for a query.
    std::string key() const;
};

// Splits a message at the ";" outside quoted strings. A command that cannot be parsed as a
// header is returned with no nodes, for the caller to reject.
std::vector<ProgramCommand> SplitMessage(std::string_view message);

// The units a numeric parameter may carry; the number is returned in the unit without
// multiplier (Hz, dBm, dB, s).
enum class Unit { None, Hertz, DbmPower, Decibel, Seconds };

// The parameters of one command, separated by "," outside quoted strings.
class Parameters {
public:
    explicit Parameters(std::string_view text);

    std::size_t size() const { return fields_.size(); }
    const std::string& field(std::size_t i) const { return fields_.at(i); }

    // Throws Error -108 when more than `count` parameters were given, -109 when fewer than
    // `required`.
    void expect(std::size_t required, std::size_t count) const;

    // IEEE 488.2 numbers (" .5", "6.46098E-04", "+1.0E+09") with the units `unit` allows.
    double number(std::size_t i, Unit unit = Unit::None) const;
    long long integer(std::size_t i) const;
    // ON, OFF, 1 or 0.
    bool boolean(std::size_t i) const;
    // A quoted string ('..' or ".."), its quotes removed and doubled quotes undone.
    std::string string(std::size_t i) const;
    // Character data (a word such as NORM or S1S2_RFINOUT), upper-case.
    std::string word(std::size_t i) const;

private:
    std::vector<std::string> fields_;
};

// A number in IEEE 488.2 form with an optional unit suffix; throws Error.
double ParseNumber(std::string_view text, Unit unit);

// The value when it lies within the instrument's range; throws Error -222 otherwise.
double InRange(double value, double lowest, double highest);
long long WholeInRange(long long value, long long lowest, long long highest);

}  // namespace sim::scpi
