#pragma once

#include <string>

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

}  // namespace platform
