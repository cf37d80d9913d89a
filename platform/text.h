#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Small text helpers shared by the file readers and the instrument dialogues.
std::string trim(std::string_view text);
std::string toLower(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::vector<std::string> split(std::string_view text, char separator);
// Splits at every CR LF only, as the report texts are laid out.
std::vector<std::string> splitCrLf(std::string_view text);
// Splits at line feeds and drops a carriage return before each, so CR LF and LF files read alike.
std::vector<std::string> splitLines(std::string_view text);
// The text without the line end of an instrument's reply, if it has one: a line feed, with the
// carriage return before it (many LAN instruments and gateways end their lines so). A carriage
// return alone is text: only a line feed ends a reply.
std::string withoutLineFeed(std::string text);
// A message stored with "~" for each line break, as shown: every "~" becomes CR LF.
std::string WithLineBreaks(std::string_view text);
// The whole text, blanks around it allowed, as a decimal integer; nothing for anything else.
std::optional<long long> parseInteger(std::string_view text);
// The readers of numbers that come from outside (instrument replies, table fields, data files).
// Each takes finite numbers only: "nan", "inf" and a number beyond the range of a double are no
// number, so a broken reply can never slip past a limit ("nan" compares false with every one).
//
// The whole text, blanks around it allowed, as a number with "." as decimal point (an exponent
// allowed), whatever the process's locale says; nothing for anything else.
std::optional<double> parseDecimal(std::string_view text);
// The number at the start of a text, as Basic's Val reads it: leading blanks skipped, "." as
// decimal point, reading stops at the first character that cannot continue the number; nothing
// for a text that starts with no finite number.
std::optional<double> leadingDecimal(std::string_view text);
// Val itself, for the files whose layout says that a line without a number reads as 0.
double leadingNumber(std::string_view text);

// SCPI instruments answer 9.91E+37 (the standard's "not a number") for a value they could not
// measure. A measured value is read as parseDecimal or leadingDecimal reads it, and that mark is
// no reading either.
inline constexpr double kScpiNotANumber = 9.91e37;
std::optional<double> parseMeasurement(std::string_view text);
std::optional<double> leadingMeasurement(std::string_view text);
// A number with "." as decimal point whatever the locale: `decimals` after the point in fixed
// form, or in scientific form with an upper-case "E" and a signed two-digit exponent.
std::string formatFixed(double value, int decimals);
std::string formatScientific(double value, int decimals);
// The shortest form of a number with up to `significantDigits` digits and "." as decimal point,
// whatever the locale ("20.51", "-13", "0.5", "1e+20").
std::string formatGeneral(double value, int significantDigits);
// The shortest text that reads back as exactly the same number, "." as decimal point: plain
// decimals ("0.000646098", "1000000000") unless they would run long ("1e-20").
std::string formatRoundTrip(double value);
// The key and the value of a "key = value" line: the text before and after its first "=", each
// trimmed; a line without "=" is its own key (trimmed) and has an empty value.
std::string GetKey(std::string_view line);
std::string GetValue(std::string_view line);
// Like Basic's Mid: up to `count` characters starting at 1-based `start`; "" past the end.
std::string mid(std::string_view text, std::size_t start, std::size_t count = std::string_view::npos);

}  // namespace platform
