#include "sourcecal/chart_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// The half range and so the tick step (a third of it) that each scale needs: never less than
// asked, and every tick on a round value.
TEST(ChartScale, TicksFallOnRoundValues)
{
    const std::vector<std::pair<double, double>> cases{
        {0.39, 0.6}, {0.6, 0.6}, {0.61, 0.75}, {0.75, 0.75}, {1.2, 1.5}, {1.5, 1.5}, {2.4, 3},
        {3.1, 6},    {7.5, 7.5}, {12, 15},     {0.05, 0.06}, {0, 1.5},   {-1, 1.5}};
    for (const auto& [atLeast, half] : cases) {
        EXPECT_NEAR(sourcecal::RoundChartHalfRange(atLeast), half, 1e-9) << atLeast;
        const double step = sourcecal::RoundChartHalfRange(atLeast) / 3;
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
                    std::fabs(mantissa - 2.5) < 1e-9 || std::fabs(mantissa - 5) < 1e-9)
            << atLeast << " steps " << step;
    }
}

}  // namespace
