#include "results/report_columns.h"

#include <gtest/gtest.h>

namespace {

using results::CentredLines;

TEST(CentredLines, HalvesRoundToEvenAndLongTextsSplitAtTheirMiddle)
{
    EXPECT_EQ(CentredLines("RF POWER METER ACCURACY TEST RESULTS"),
              std::vector<std::string>{std::string(24, ' ') + "RF POWER METER ACCURACY TEST RESULTS"});
    EXPECT_EQ(CentredLines(std::string(35, 'x')), std::vector<std::string>{std::string(24, ' ') + std::string(35, 'x')});
    // 90 characters whose first blank at or after position 45 stands at position 50.
    const std::string text = std::string(49, 'a') + " " + std::string(40, 'b');
    EXPECT_EQ(CentredLines(text), (std::vector<std::string>{std::string(18, ' ') + std::string(49, 'a'),
                                                            std::string(22, ' ') + std::string(40, 'b')}));
    // A blank before the middle is passed over for the first one from it.
    const std::string twoBlanks = std::string(35, 'a') + " " + std::string(14, 'b') + " " + std::string(40, 'c');
    EXPECT_EQ(CentredLines(twoBlanks), (std::vector<std::string>{std::string(17, ' ') + std::string(35, 'a') + " " +
                                                                     std::string(14, 'b'),
                                                                 std::string(22, ' ') + std::string(40, 'c')}));
    // No blank from the middle on: cut at the report's width.
    std::string digits;
    for (int i = 0; i < 100; ++i)
        digits += static_cast<char>('0' + i % 10);
    const std::vector<std::string> cut = CentredLines(digits);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], digits.substr(0, 84));
    EXPECT_EQ(cut[1], std::string(34, ' ') + digits.substr(84));
}

}  // namespace
