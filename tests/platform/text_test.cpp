/*
 * Pins down how text from outside becomes numbers, pieces and lines. The number checks differ in
 * strictness: a whole parse refuses trailing text, a leading parse stops at it, and the
 * measurement parses also refuse huge magnitudes. The remaining tests fix the edges of cutting
 * text. No state passes between tests, so each can run alone.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace platform;

TEST(Text, ParseIntegerTakesOnlyWholeNumbers)
{
    EXPECT_EQ(parseInteger(" 9 "), 9);
    EXPECT_EQ(parseInteger("+12"), 12);
    EXPECT_EQ(parseInteger("-3"), -3);
    EXPECT_EQ(parseInteger(""), std::nullopt);
    EXPECT_EQ(parseInteger("9a"), std::nullopt);
    EXPECT_EQ(parseInteger("1.5"), std::nullopt);
    // Twenty digits exceed even an unsigned 64-bit integer, so the result must be empty, not a
    // wrapped or clamped value.
    EXPECT_EQ(parseInteger("99999999999999999999"), std::nullopt);
}

TEST(Text, LeadingNumberReadsAsFarAsANumberGoes)
{
    struct Case {
        const char* text;
        double value;
    };
    // Text without a number gives 0, which a caller cannot tell from a real 0. In "1.5E+01,2" the
    // exponent belongs to the number and the comma ends it, giving 15.
    const Case cases[] = {{"  -10.4", -10.4}, {"+0.25 dB", 0.25}, {"1.5E+01,2", 15}, {"11\n", 11}, {"", 0},
                          {"abc", 0},         {"-", 0},           {"9.91E+37", 9.91e37}, {"nan", 0}, {"inf dB", 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(platform::leadingNumber(c.text), c.value) << c.text;
}

// Every reader of outside numbers, for the forms a broken instrument or file can hold: only a
// finite number is a number, and only a measured one a measurement.
TEST(Text, OutsideNumbersAreFiniteOnly)
{
    const std::optional<double> none;
    struct Case {
        const char* text;
        std::optional<double> whole;        // parseDecimal
        std::optional<double> leading;      // leadingDecimal
        std::optional<double> measurement;  // parseMeasurement
    };
    const Case cases[] = {
        {"-10.25", -10.25, -10.25, -10.25},
        {" +1.5E+01 ", 15, 15, 15},
        {"0", 0, 0, 0},
        {"nan", none, none, none},
        {"NaN", none, none, none},
        {"-nan", none, none, none},
        {"nan(0x1)", none, none, none},
        {"inf", none, none, none},
        {"-inf", none, none, none},
        {"Infinity", none, none, none},
        {"1e999", none, none, none},
        {"-1e999", none, none, none},
        {"9.91E+37", 9.91e37, 9.91e37, none},
        {"-9.91E+37", -9.91e37, -9.91e37, none},
        {"9.9100E37", 9.91e37, 9.91e37, none},
        {"1e30", 1e30, 1e30, 1e30},
        {"", none, none, none},
        {"12 dB", none, 12, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDecimal(c.text), c.whole);
        EXPECT_EQ(leadingDecimal(c.text), c.leading);
        EXPECT_EQ(parseMeasurement(c.text), c.measurement);
        // This reader has no column of its own: its answer is the leading number unless the
        // magnitude reaches 9e37. So "12 dB" gives 12, while 9.91E+37 of either sign gives
        // nothing. Testing c.leading first keeps the dereference off an empty optional.
        EXPECT_EQ(leadingMeasurement(c.text), c.leading && std::fabs(*c.leading) < 9e37 ? c.leading : none);
    }
}

TEST(Text, MidCountsFromOneAndStopsAtTheEnd)
{
    // Position 1 is the opening quote, so five characters from position 2 are K3103 and a sixth
    // adds the B.
    EXPECT_EQ(mid("\"K3103B\"", 2, 5), "K3103");
    EXPECT_EQ(mid("\"K3103B\"", 2, 6), "K3103B");
    EXPECT_EQ(mid("abc", 3), "c");
    EXPECT_EQ(mid("abc", 4), "");
    EXPECT_EQ(mid("", 1, 5), "");
}

TEST(Text, SplitLinesReadsCrLfAndLfAlike)
{
    EXPECT_EQ(splitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    // A line end at the very end leaves one more, empty, line, which callers that count lines must
    // expect.
    EXPECT_EQ(splitLines("a\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
}

// A reply's line end is a line feed or CR LF and is never part of its text; a carriage return
// without a line feed after it is text.
TEST(Text, AReplysLineEndIsLfOrCrLf)
{
    const struct {
        const char* reply;
        const char* text;
    } cases[] = {{"K3107A\n", "K3107A"}, {"K3107A\r\n", "K3107A"}, {"K3107A", "K3107A"}, {"K3107A\r", "K3107A\r"},
                 {"\r\n", ""},          {"\n", ""},                {"", ""},             {"a\n\n", "a\n"},
                 {"a\r\r\n", "a\r"}};
    for (const auto& c : cases) {
        // Printed through PrintToString, the reply's control characters appear escaped, so a
        // failure shows which line end it had.
        SCOPED_TRACE(testing::PrintToString(std::string(c.reply)));
        EXPECT_EQ(withoutLineFeed(c.reply), c.text);
    }
}

}  // namespace
