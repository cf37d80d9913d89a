#include "platform/text.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(parseInteger("99999999999999999999"), std::nullopt);
}

TEST(Text, LeadingNumberReadsAsFarAsANumberGoes)
{
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {{"  -10.4", -10.4}, {"+0.25 dB", 0.25}, {"1.5E+01,2", 15},  {"11\n", 11},
                          {"", 0},         {"abc", 0},        {"-", 0},          {"9.91E+37", 9.91e37}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(platform::leadingNumber(c.text), c.value) << c.text;
}

TEST(Text, MidCountsFromOneAndStopsAtTheEnd)
{
    EXPECT_EQ(mid("\"K3103B\"", 2, 5), "K3103");
    EXPECT_EQ(mid("\"K3103B\"", 2, 6), "K3103B");
    EXPECT_EQ(mid("abc", 3), "c");
    EXPECT_EQ(mid("abc", 4), "");
    EXPECT_EQ(mid("", 1, 5), "");
}

TEST(Text, SplitLinesReadsCrLfAndLfAlike)
{
    EXPECT_EQ(splitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(splitLines("a\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
