#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Locale identifier: a locale name such as "de_DE" ("C" is the neutral locale).
using LocaleId = std::string;

// Locale information items understood by GetLocaleText.
inline constexpr int kLocaleDecimalSeparator = 14;
inline constexpr int kLocaleThousandSeparator = 15;

// The locale the user chose for the system.
LocaleId GetSystemDefaultLCID();

// The text of one information item of a locale; "" for an item the system does not know.
std::string GetLocaleText(const LocaleId& locale, int item);

// A number as the locale writes it, the one reader of such numbers: blanks around it, a sign,
// the locale's digit grouping ("1,234.5", "1.234,5", "12,34,567.5") and an exponent are
// allowed. Nothing for a text that is no finite number, or whose separators stand where the
// locale puts none ("12.5" in a locale whose decimal separator is a comma is not 125).
// Numbers on the wire, in data files and in test tables always use "." and are not read here.
std::optional<double> ReadLocaleNumber(std::string_view text, const LocaleId& locale);

// A number as the locale writes it for people: `decimals` after its decimal separator and its
// digits grouped ("1,234,567.50"; the neutral locale groups nothing).
std::string FormatLocaleNumber(double value, int decimals, const LocaleId& locale);

// A date in the locale's short date format, the year always in four digits ("12/13/2026").
std::string ShortDate(const std::tm& local, const LocaleId& locale);
// A time of day in the locale's short time format ("2:05 PM", "14:05").
std::string ShortTime(const std::tm& local, const LocaleId& locale);
// A date in the locale's long date format ("Monday, December 14, 2026").
std::string LongDate(const std::tm& local, const LocaleId& locale);

}  // namespace platform
