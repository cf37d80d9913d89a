/*
 * Checks that a number and numeric text, blanks around it included, give the same timeout, that
 * orDefault's argument counts only without one, and that other text or a negative number throws.
 */
#include "instrument/timeout.h"

#include <gtest/gtest.h>

namespace {

using instrument::Timeout;

TEST(Timeout, NumberAndNumericTextMeanTheSame)
{
    EXPECT_EQ(Timeout(35000L).orDefault(1), 35000u);
    EXPECT_EQ(Timeout("35000").orDefault(1), 35000u);
    EXPECT_EQ(Timeout(" 120000 ").orDefault(1), 120000u);
    EXPECT_EQ(Timeout().orDefault(2000), 2000u);
}

TEST(Timeout, TextThatIsNoNumberIsACallersMistake)
{
    EXPECT_THROW(Timeout("35 s"), std::invalid_argument);
    EXPECT_THROW(Timeout(""), std::invalid_argument);
    EXPECT_THROW(Timeout(-1L), std::invalid_argument);
}

}  // namespace
