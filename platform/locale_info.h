#pragma once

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

// The decimal separator of the system's default locale, as the runners show numbers to the user.
// Numbers on the wire and in files always use ".".
std::string SystemDecimalSeparator();

// A number written with the given decimal separator (blanks around it allowed, an exponent too);
// nothing when the text is not a number.
std::optional<double> ReadLocaleNumber(std::string_view text, std::string_view decimalSeparator);

}  // namespace platform
