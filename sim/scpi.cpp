/*
 * Takes SCPI text apart for the simulated instruments. SplitMessage cuts a message into commands
 * with upper-case header nodes, completing relative headers from the command before. Pattern
 * compiles a header definition and matches those nodes against it, collecting numeric suffixes on
 * the way. Parameters splits a command's argument text and converts single fields on request, with
 * ParseNumber handling numbers and their units. Bad parameters throw Error with a SCPI error
 * number, whereas an illegal header is handed on as a command without nodes.
 */
#include "sim/scpi.h"

#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace sim::scpi {
namespace {

bool isMnemonicCharacter(char c)
{
    // The cast matters: the cctype functions are undefined for negative values, which a plain char
    // above 127 can have.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::string upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Splits at `separator` where it stands outside a quoted string ('..' or "..", doubled quotes
// inside). An unterminated string keeps the rest of the text in its piece.
std::vector<std::string> splitOutsideQuotes(std::string_view text, char separator)
{
    // The quotes stay in the pieces, because Parameters::string later needs them to recognise and
    // unpack a string. The text 'a;b';c splits at the second semicolon only.
    std::vector<std::string> pieces;
    std::string piece;
    char quote = 0;
    for (char c : text) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;  // a doubled quote closes and opens again, which keeps it whole
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == separator) {
            pieces.push_back(std::move(piece));
            piece.clear();
            continue;
        }
        piece += c;
    }
    // The last piece is added even when empty, so empty text gives one empty piece, not none.
    pieces.push_back(std::move(piece));
    return pieces;
}

// The node text of a received header, or nothing when it is no legal mnemonic.
bool legalNode(std::string_view node)
{
    // A node starts with a letter and goes on with letters, digits or underscores. A numeric
    // suffix such as the 2 in SENS2 passes here and is taken off during matching.
    if (node.empty() || std::isalpha(static_cast<unsigned char>(node.front())) == 0)
        return false;
    for (char c : node) {
        if (!isMnemonicCharacter(c))
            return false;
    }
    return true;
}

// The text is in capitals because suffixFactor compares it with an upper-case copy of what was
// received.
struct Suffix {
    const char* text;
    double factor;
};

double suffixFactor(std::string_view suffix, Unit unit)
{
    // For frequencies M means mega, so MHZ and MAHZ are the same, while for times MS means milli.
    static constexpr Suffix hertz[] = {{"HZ", 1}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"MAHZ", 1e6}, {"GHZ", 1e9}};
    static constexpr Suffix power[] = {{"DBM", 1}};
    static constexpr Suffix decibel[] = {{"DB", 1}, {"DBC", 1}};
    static constexpr Suffix seconds[] = {{"S", 1}, {"MS", 1e-3}, {"US", 1e-6}, {"NS", 1e-9}};
    const auto find = [suffix](const auto& table) -> double {
        const std::string wanted = upper(suffix);
        for (const Suffix& s : table) {
            if (wanted == s.text)
                return s.factor;
        }
        throw Error(-131, "Invalid suffix");
    };
    switch (unit) {
    case Unit::None:
        // A plain number takes no suffix at all, so this case leaves the switch for the -138
        // below; a wrong suffix on a number with a unit gives -131.
        break;
    case Unit::Hertz:
        return find(hertz);
    case Unit::DbmPower:
        return find(power);
    case Unit::Decibel:
        return find(decibel);
    case Unit::Seconds:
        return find(seconds);
    }
    throw Error(-138, "Suffix not allowed");
}

}  // namespace

// Turns a definition into nodes in order. "[SENSe#]:FREQuency[:CW]?" becomes a query of three
// nodes: an optional SENS or SENSE with a suffix, a required FREQ or FREQUENCY, and an optional
// CW.
Pattern::Pattern(std::string_view canonical) : text_(canonical)
{
    std::string_view rest = canonical;
    if (!rest.empty() && rest.back() == '?') {
        query_ = true;
        rest.remove_suffix(1);
    }
    // The star is only noted here and stays in the node text, as SplitMessage also puts it in
    // front of a common command's node.
    common_ = !rest.empty() && rest.front() == '*';
    const auto addNode = [this](std::string_view mnemonic, bool optional) {
        Node node;
        node.optional = optional;
        if (!mnemonic.empty() && mnemonic.back() == '#') {
            node.suffix = true;
            mnemonic.remove_suffix(1);
        }
        // The short form ends before the first lower-case letter, so the capitals in a definition
        // carry meaning. A mnemonic without small letters, such as CW, has equal short and long
        // forms.
        std::size_t shortLength = 0;
        while (shortLength < mnemonic.size() && std::islower(static_cast<unsigned char>(mnemonic[shortLength])) == 0)
            ++shortLength;
        node.shortForm = upper(mnemonic.substr(0, shortLength));
        node.longForm = upper(mnemonic);
        nodes_.push_back(std::move(node));
    };
    while (!rest.empty()) {
        if (rest.front() == ':') {
            rest.remove_prefix(1);
        } else if (rest.front() == '[') {
            // A definition must close each bracket it opens, since parsing resumes just after the
            // one found here.
            const std::size_t close = rest.find(']');
            std::string_view inner = rest.substr(1, close - 1);
            // Nodes that share a bracket become optional one by one, so [:POWer:AC] also matches
            // POWer without AC.
            for (const std::string& node : platform::split(inner, ':')) {
                if (!node.empty())
                    addNode(node, true);
            }
            rest.remove_prefix(close + 1);
        } else {
            const std::size_t end = rest.find_first_of(":[");
            addNode(rest.substr(0, end), false);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
        }
    }
}

// Expects nodes in upper case, as SplitMessage delivers them. On success the suffixes hold one
// number for each # in the definition, in its order; if one form is a query and the other is not,
// they are left untouched.
bool Pattern::matches(const std::vector<std::string>& nodes, bool query, std::vector<int>* suffixes) const
{
    if (query != query_)
        return false;
    suffixes->clear();
    return matchFrom(0, nodes, 0, suffixes);
}

bool Pattern::matchFrom(std::size_t p, const std::vector<std::string>& nodes, std::size_t n,
                        std::vector<int>* suffixes) const
{
    // The definition is used up, which is a match only if no received node is left over.
    if (p == nodes_.size())
        return n == nodes.size();
    const Node& node = nodes_[p];
    // Remembers how many suffixes were known, so that a branch that fails can take back what it
    // added.
    const std::size_t suffixCount = suffixes->size();
    if (n < nodes.size()) {
        std::string_view given = nodes[n];
        // A node received without digits counts as number 1, so SENS and SENS1 select the same
        // thing.
        int value = 1;
        bool ok = true;
        if (node.suffix) {
            std::size_t digits = given.size();
            while (digits > 0 && std::isdigit(static_cast<unsigned char>(given[digits - 1])) != 0)
                --digits;
            if (digits < given.size()) {
                const std::string_view number = given.substr(digits);
                // The length is limited before the conversion because atoi is undefined for
                // numbers that do not fit an int.
                ok = number.size() <= 6;
                value = ok ? std::atoi(std::string(number).c_str()) : 0;
                given = given.substr(0, digits);
            }
        }
        // Just the exact short or long form will do: FREQ and FREQUENCY match, FREQU does not.
        // Without a # in the definition the digits are still part of the text, so FREQ2 fails too.
        if (ok && (given == node.shortForm || given == node.longForm)) {
            if (node.suffix)
                suffixes->push_back(value);
            if (matchFrom(p + 1, nodes, n + 1, suffixes))
                return true;
            suffixes->resize(suffixCount);
        }
    }
    // Tried after taking the node has failed or was impossible: the same received node is then
    // held against the next node of the definition.
    if (node.optional) {
        if (node.suffix)
            suffixes->push_back(1);
        if (matchFrom(p + 1, nodes, n, suffixes))
            return true;
        suffixes->resize(suffixCount);
    }
    return false;
}

std::string ProgramCommand::key() const
{
    // Uses the nodes as they were sent, so the short and the long spelling of one command give
    // different keys.
    std::string key;
    for (const std::string& node : nodes)
        key += (key.empty() ? "" : ":") + node;
    return query ? key + "?" : key;
}

// In "SENS:FREQ 1GHZ;POW?" the first command leaves the path SENS, so the second one becomes
// SENS:POW with the query flag set.
std::vector<ProgramCommand> SplitMessage(std::string_view message)
{
    std::vector<ProgramCommand> commands;
    std::vector<std::string> path;  // where a relative header starts, after the first command
    for (const std::string& piece : splitOutsideQuotes(message, ';')) {
        ProgramCommand command;
        command.text = platform::trim(piece);
        // Empty pieces, as a trailing semicolon leaves, yield no command.
        if (command.text.empty())
            continue;
        std::size_t headerEnd = 0;
        while (headerEnd < command.text.size() && !isBlank(command.text[headerEnd]))
            ++headerEnd;
        std::string_view header = std::string_view(command.text).substr(0, headerEnd);
        command.parameters = platform::trim(std::string_view(command.text).substr(headerEnd));
        if (!header.empty() && header.back() == '?') {
            command.query = true;
            header.remove_suffix(1);
        }
        // A common command neither uses nor changes the path, so a relative header after it
        // continues from the command before it.
        if (!header.empty() && header.front() == '*') {
            command.common = true;
            if (legalNode(header.substr(1)))
                command.nodes.push_back("*" + upper(header.substr(1)));
            commands.push_back(std::move(command));
            continue;
        }
        const bool absolute = !header.empty() && header.front() == ':';
        if (absolute)
            header.remove_prefix(1);
        std::vector<std::string> nodes = absolute || commands.empty() ? std::vector<std::string>() : path;
        bool legal = !header.empty();
        for (const std::string& node : platform::split(header, ':')) {
            legal = legal && legalNode(node);
            nodes.push_back(upper(node));
        }
        // An illegal header is passed on with its text but no nodes, and leaves the path alone for
        // the next command.
        if (legal) {
            command.nodes = nodes;
            // The last node is dropped because a relative header names a sibling of the previous
            // command, not a child.
            path.assign(nodes.begin(), nodes.end() - 1);
        }
        commands.push_back(std::move(command));
    }
    return commands;
}

Parameters::Parameters(std::string_view text)
{
    // Blank text must leave the list empty: splitting it would give one empty field, and a command
    // without parameters would seem to have one.
    if (platform::trim(text).empty())
        return;
    for (const std::string& field : splitOutsideQuotes(text, ','))
        fields_.push_back(platform::trim(field));
}

// Both bounds are allowed values; with 1 and 3, a command may have one, two or three fields.
void Parameters::expect(std::size_t required, std::size_t count) const
{
    if (fields_.size() > count)
        throw Error(-108, "Parameter not allowed");
    if (fields_.size() < required)
        throw Error(-109, "Missing parameter");
}

// Accepts blanks around the exponent: "1.5 E 3 MHZ" yields the mantissa text 1.5E3 and the suffix
// MHZ, thus 1500 * 1e6 = 1.5e9.
double ParseNumber(std::string_view text, Unit unit)
{
    const std::string number = platform::trim(text);
    if (number.empty())
        throw Error(-109, "Missing parameter");
    std::size_t i = 0;
    const auto digits = [&number, &i] {
        const std::size_t start = i;
        while (i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])) != 0)
            ++i;
        return i - start;
    };
    if (number[i] == '+' || number[i] == '-')
        ++i;
    // Digits on both sides of the point are counted together, so .5 and 5. pass the test below
    // while a lone point or sign does not.
    std::size_t mantissaDigits = digits();
    if (i < number.size() && number[i] == '.') {
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0) {
        // A word or a quoted string is the wrong type of data (-104); other text without digits is
        // a malformed number (-121).
        if (std::isalpha(static_cast<unsigned char>(number.front())) != 0 || number.front() == '\'' ||
            number.front() == '"')
            throw Error(-104, "Data type error");
        throw Error(-121, "Invalid character in number");
    }
    std::size_t end = i;
    // Looks ahead without moving the end of the number, since what follows the blanks may be a
    // suffix rather than an exponent.
    std::size_t look = i;
    while (look < number.size() && isBlank(number[look]))
        ++look;
    if (look < number.size() && (number[look] == 'E' || number[look] == 'e')) {
        std::size_t exponent = look + 1;
        while (exponent < number.size() && isBlank(number[exponent]))
            ++exponent;
        if (exponent < number.size() && (number[exponent] == '+' || number[exponent] == '-'))
            ++exponent;
        // The digits helper counts from i, so i must stand at the exponent's first digit before
        // the call.
        i = exponent;
        if (digits() > 0)
            end = i;
        else
            i = end;  // an "E" with no digits after it starts a suffix instead
    }
    std::string mantissa = number.substr(0, end);
    // The blanks allowed around the E are taken out before parseDecimal sees the text.
    mantissa.erase(std::remove_if(mantissa.begin(), mantissa.end(), isBlank), mantissa.end());
    // The form has been checked by now, so a failure here is reported as an exponent beyond the
    // range of a double.
    const std::optional<double> parsed = platform::parseDecimal(mantissa);
    if (!parsed)
        throw Error(-123, "Exponent too large");
    const double value = *parsed;
    if (!std::isfinite(value))
        throw Error(-123, "Exponent too large");
    const std::string suffix = platform::trim(std::string_view(number).substr(end));
    if (suffix.empty())
        return value;
    return value * suffixFactor(suffix, unit);
}

double InRange(double value, double lowest, double highest)
{
    // Both limits are allowed. Because the value is returned, a setter can wrap its argument in
    // the call, and the old setting survives when this throws.
    if (value < lowest || value > highest)
        throw Error(-222, "Data out of range");
    return value;
}

long long WholeInRange(long long value, long long lowest, long long highest)
{
    if (value < lowest || value > highest)
        throw Error(-222, "Data out of range");
    return value;
}

double Parameters::number(std::size_t i, Unit unit) const
{
    if (i >= fields_.size())
        throw Error(-109, "Missing parameter");
    return ParseNumber(fields_[i], unit);
}

long long Parameters::integer(std::size_t i) const
{
    const double value = number(i);
    // The limit lies just under 2 to the power 53, so whole numbers up to it are exact in a double
    // and fit a long long.
    if (std::fabs(value) > 9.0e15)
        throw Error(-222, "Data out of range");
    // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3.
    return std::llround(value);
}

bool Parameters::boolean(std::size_t i) const
{
    if (i >= fields_.size())
        throw Error(-109, "Missing parameter");
    const std::string value = upper(fields_[i]);
    if (value == "ON")
        return true;
    if (value == "OFF")
        return false;
    // Numbers are rounded first, so 0.4 is false and 0.5 is true. Testing the first character
    // keeps other words away from ParseNumber, so they give -224 and not its -104.
    if (!value.empty() && (std::isdigit(static_cast<unsigned char>(value.front())) != 0 || value.front() == '+' ||
                           value.front() == '-' || value.front() == '.'))
        return std::llround(ParseNumber(value, Unit::None)) != 0;
    throw Error(-224, "Illegal parameter value");
}

std::string Parameters::string(std::size_t i) const
{
    if (i >= fields_.size())
        throw Error(-109, "Missing parameter");
    const std::string& field = fields_[i];
    if (field.empty() || (field.front() != '\'' && field.front() != '"'))
        throw Error(-104, "Data type error");
    // The string ends at the kind of quote that opened it; the other kind is ordinary text inside.
    const char quote = field.front();
    std::string text;
    std::size_t at = 1;
    for (; at < field.size(); ++at) {
        if (field[at] == quote) {
            // A doubled quote stands for one: 'it''s' gives it's. The extra step skips the second
            // of the pair.
            if (at + 1 < field.size() && field[at + 1] == quote) {
                text += quote;
                ++at;
                continue;
            }
            break;
        }
        text += field[at];
    }
    // The loop ran to the end without a closing quote. If it did stop at one, that quote must be
    // the field's last character, or the -103 below follows.
    if (at >= field.size())
        throw Error(-150, "String data error");
    if (at + 1 != field.size())
        throw Error(-103, "Invalid separator");
    return text;
}

std::string Parameters::word(std::size_t i) const
{
    if (i >= fields_.size())
        throw Error(-109, "Missing parameter");
    const std::string& field = fields_[i];
    // Quoted text is told apart first, so it is reported as the wrong type (-104) and not as a
    // badly formed word (-141).
    if (!field.empty() && (field.front() == '\'' || field.front() == '"'))
        throw Error(-104, "Data type error");
    if (!legalNode(field))
        throw Error(-141, "Invalid character data");
    // Returned in capitals, so callers compare with upper-case words whatever case was sent.
    return upper(field);
}

}  // namespace sim::scpi
