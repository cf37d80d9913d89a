/*
 * Checks the separators looked up for a locale and the reading of numbers written in it. The calls
 * name their locale, so the user's own setting plays no part. Fixed rows pin down what is taken
 * and refused, then a round trip through QLocale tests the reader against text that Qt formats.
 */
#include "platform/locale_info.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(LocaleText, DecimalSeparatorOfNamedLocales)
{
    EXPECT_EQ(GetLocaleText("en_US", kLocaleDecimalSeparator), ".");
    EXPECT_EQ(GetLocaleText("de_DE", kLocaleDecimalSeparator), ",");
    EXPECT_EQ(GetLocaleText("fr_FR", kLocaleDecimalSeparator), ",");
    EXPECT_EQ(GetLocaleText("C", kLocaleDecimalSeparator), ".");
}

TEST(LocaleText, UnknownItemGivesEmptyText)
{
    EXPECT_EQ(GetLocaleText("de_DE", 9999), "");
    EXPECT_EQ(GetLocaleText("de_DE", 0), "");
}

struct NumberCase {
    const char* name;
    const char* locale;
    const char* text;
    // std::nullopt here means the text must be refused, which is a different outcome from reading
    // as 0.
    std::optional<double> expected;
};

class LocaleNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(LocaleNumbers, ReadsWhatTheLocaleWritesAndNothingElse)
{
    const NumberCase& c = GetParam();
    EXPECT_EQ(ReadLocaleNumber(c.text, c.locale), c.expected);
}

// In de_DE the point groups digits, so 1.234,5 is 1234.5, while 12.5 has a single digit after the
// point and is refused instead of being read as 125. In hi_IN the groups above the last three
// digits hold two, so 12,34,567.5 is 1234567.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleNumbers,
    testing::Values(NumberCase{"PointDecimal", "en_US", "20.47", 20.47},
                    NumberCase{"Grouped", "en_US", "1,234.5", 1234.5},
                    NumberCase{"GroupedTwice", "en_US", "-1,234,567.25", -1234567.25},
                    NumberCase{"BlanksAroundAndSign", "en_US", "  +2 ", 2.0},
                    NumberCase{"Exponent", "en_US", "1.5E-3", 0.0015},
                    NumberCase{"CommaDecimal", "de_DE", "20,47", 20.47},
                    NumberCase{"GroupedWithPoints", "de_DE", "1.234,5", 1234.5},
                    NumberCase{"IndianGrouping", "hi_IN", "12,34,567.5", 1234567.5},
                    NumberCase{"MisplacedGroupIsNoNumber", "de_DE", "12.5", std::nullopt},
                    NumberCase{"CommaDecimalInAPointLocaleIsNoNumber", "en_US", "20,47", std::nullopt},
                    NumberCase{"Empty", "en_US", "", std::nullopt},
                    NumberCase{"Text", "en_US", "n/a", std::nullopt},
                    NumberCase{"NotANumber", "en_US", "nan", std::nullopt},
                    NumberCase{"Infinite", "en_US", "inf", std::nullopt}),
    [](const testing::TestParamInfo<NumberCase>& row) { return std::string(row.param.name); });

// Numbers the program formats with a locale read back as the same number in that locale.
TEST(LocaleNumbers, FormattedNumbersReadBack)
{
    for (const char* locale : {"en_US", "de_DE", "fr_FR", "de_CH", "hi_IN", "C"}) {
        const QLocale qlocale(locale);
        for (double value : {0.5, -20.47, 1234.5, 1234567.25}) {
            // None of the values has more than two decimals, so formatting with two loses nothing
            // and the comparison below can be exact.
            const std::string text = qlocale.toString(value, 'f', 2).toStdString();
            EXPECT_EQ(ReadLocaleNumber(text, locale), value) << locale << " " << text;
        }
    }
}

}  // namespace
