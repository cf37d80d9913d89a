#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace platform {

std::string WithLineBreaks(std::string_view text)
{
    std::string result;
    for (char c : text) {
        if (c == '~')
            result += "\r\n";
        else
            result += c;
    }
    return result;
}

std::string trim(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string toLower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && toLower(a) == toLower(b);
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // At the last part end is npos, and substr cuts the oversized count to what remains. Empty
        // parts are kept: "a,,b" gives three, and an empty text gives one empty part.
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

std::vector<std::string> splitCrLf(std::string_view text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 2;
    }
}

std::vector<std::string> splitLines(std::string_view text)
{
    // A text that ends in a line feed yields an empty last line: "a\r\nb\r\n" gives "a", "b" and
    // "".
    std::vector<std::string> lines = split(text, '\n');
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    return lines;
}

std::string withoutLineFeed(std::string text)
{
    if (text.empty() || text.back() != '\n')
        return text;
    text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

std::optional<long long> parseInteger(std::string_view text)
{
    const std::string trimmed = trim(text);
    std::string_view digits = trimmed;
    // from_chars accepts a leading minus but not a plus.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Comparing end with the end of the text refuses "12abc" and "1.5"; error catches a number too
    // large for long long.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

namespace {

std::optional<double> finite(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Values this close to the mark are the mark, whatever digits the instrument wrote it with.
std::optional<double> measured(std::optional<double> value)
{
    // The limit is about 9.90009e37 and applies to the magnitude, so -9.91E+37 and larger values
    // such as 1e38 are no reading either.
    if (value && std::fabs(*value) >= kScpiNotANumber * 0.999)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> parseDecimal(std::string_view text)
{
    const std::string trimmed = trim(text);
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return finite(value);
}

std::optional<double> leadingDecimal(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Where reading stopped is deliberately not checked: "5.2 V" gives 5.2.
    if (error != std::errc())
        return std::nullopt;
    return finite(value);
}

double leadingNumber(std::string_view text)
{
    // A result of 0 can mean either a real zero or no number at all.
    return leadingDecimal(text).value_or(0.0);
}

std::optional<double> parseMeasurement(std::string_view text)
{
    return measured(parseDecimal(text));
}

std::optional<double> leadingMeasurement(std::string_view text)
{
    return measured(leadingDecimal(text));
}

std::string formatFixed(double value, int decimals)
{
    // Text that does not fit gives an empty string: 1e70 in fixed form needs 71 digits before the
    // point.
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::string formatGeneral(double value, int significantDigits)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, significantDigits);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::string formatRoundTrip(double value)
{
    char text[64];
    // Plain decimals for the numbers instruments hold; an exponent only where they would run long.
    const bool plain = std::fabs(value) < 1e16 && (value == 0 || std::fabs(value) >= 1e-6);
    // Without a precision to_chars writes the shortest text that reads back exactly. Zero has its
    // own test above because it lies below the 1e-6 limit yet should be plain; a NaN fails the
    // comparisons and takes the general form.
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, plain ? std::chars_format::fixed : std::chars_format::general);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::string formatScientific(double value, int decimals)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, decimals);
    if (error != std::errc())
        return {};
    std::string result;
    // The sign is always written, so 12.5 with three decimals becomes "+1.250E+01".
    if (text[0] != '-')
        result.push_back('+');
    for (const char* c = text; c != end; ++c)
        result.push_back(*c == 'e' ? 'E' : *c);
    return result;
}

std::string mid(std::string_view text, std::size_t start, std::size_t count)
{
    // Start 0 would wrap around in start - 1, and substr throws when started beyond the end.
    // mid("ABCDE", 2, 3) gives "BCD".
    if (start == 0 || start > text.size())
        return {};
    return std::string(text.substr(start - 1, count));
}

std::string GetKey(std::string_view line)
{
    return trim(line.substr(0, line.find('=')));
}

std::string GetValue(std::string_view line)
{
    const std::size_t equals = line.find('=');
    // The npos test is needed: npos + 1 is 0, which would return the whole line as its value. "a =
    // b = c" gives "b = c".
    return equals == std::string_view::npos ? std::string() : trim(line.substr(equals + 1));
}

}  // namespace platform
