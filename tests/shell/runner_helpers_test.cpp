/*
 * Checks the helpers a run relies on: the result list, the indicator colours, the timed wait and
 * the decimal separator. The separator test reads the system locale and an environment variable,
 * so what it verifies depends on how it is launched.
 */
#include "platform/manual_clock.h"
#include "shell/result_lines.h"
#include "shell/runner_helpers.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

TEST(ResultLines, FirstAddedLineGoesToIndexOne)
{
    shell::ResultLines lines;
    shell::AddResultLine(lines, "Test Set Serial Number: US1");
    shell::AddResultLine(lines, "PASS");
    // Index 0 stays an empty line, so two additions give an upper bound of 2 and the report opens
    // with a line break.
    EXPECT_EQ(lines.upperBound(), 2u);
    EXPECT_EQ(lines.lines()[0], "");
    EXPECT_EQ(lines.lines()[1], "Test Set Serial Number: US1");
    EXPECT_EQ(lines.report(), "\r\nTest Set Serial Number: US1\r\nPASS");
    lines.reset();
    EXPECT_EQ(lines.upperBound(), 0u);
}

struct FakeShape : shell::IndicatorShape {
    void setFillColor(shell::Rgb c) override { fill = c; }
    void setBorderColor(shell::Rgb c) override { border = c; }
    // Start values that match neither the lit nor the dark colour, so a setter that was not called
    // shows up.
    shell::Rgb fill = 123;
    shell::Rgb border = 456;
};

TEST(SetIndicator, LitIsGreenAndDarkIsBlackForFillAndBorder)
{
    FakeShape shape;
    shell::SetIndicator(shape, true);
    EXPECT_EQ(shape.fill, 65280u);
    EXPECT_EQ(shape.border, 65280u);
    shell::SetIndicator(shape, false);
    EXPECT_EQ(shape.fill, 0u);
    EXPECT_EQ(shape.border, 0u);
}

TEST(WaitMs, WaitsThroughTheRunsClock)
{
    platform::ManualClock clock;
    shell::WaitMs(clock, 1500);
    EXPECT_EQ(clock.nowMs(), 1500);
}

// Run once as it comes and once more by the test list under a comma locale, with the separator
// that locale must give.
TEST(SystemDecimalSeparator, FollowsTheSystemLocale)
{
    const char* expected = std::getenv("LINKWRIGHT_EXPECTED_DECIMAL_SEPARATOR");
    const std::string separator = shell::ReadDecimalSeparator();
    // Without the variable only the length can be checked, since the locale is then unknown.
    if (expected != nullptr)
        EXPECT_EQ(separator, expected);
    else
        EXPECT_EQ(separator.size(), 1u);
}

}  // namespace
