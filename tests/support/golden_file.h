#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace testing_support {

// The bench seed the golden reports were saved on: their values are those of this bench.
inline constexpr std::uint32_t kGoldenSeed = 20261214;

// The two ways a user's locale writes numbers: each flow keeps a golden report for both.
struct GoldenLocale {
    const char* name;  // "point" or "comma", the end of the golden report's name
    const char* locale;
    const char* decimalSeparator;
};
inline constexpr GoldenLocale kGoldenLocales[] = {{"point", "en_US", "."}, {"comma", "de_DE", ","}};
// How a failing test names its locale.
inline void PrintTo(const GoldenLocale& locale, std::ostream* out)
{
    *out << locale.name << " (" << locale.locale << ")";
}

// Compares a report with its golden copy in tests/golden, whole, and names the first line that
// differs. With LINKWRIGHT_UPDATE_GOLDEN=1 in the environment it writes the report there instead
// (for a change that means to alter a report: the diff then shows what changed).
void ExpectGolden(const std::string& fileName, const std::string& report);
// The same for a flow's report in one of the locales: tests/golden/<flow>_<point or comma>.txt.
void ExpectGolden(const std::string& flow, const GoldenLocale& locale, const std::string& report);

}  // namespace testing_support
