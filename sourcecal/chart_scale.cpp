/*
 * Finds the smallest round step whose three-step half range covers the requested value.
 */
#include "sourcecal/chart_scale.h"

#include <cmath>
#include <initializer_list>

namespace sourcecal {

double RoundChartHalfRange(double atLeast)
{
    constexpr int kStepsEachSide = 3;
    if (!(atLeast > 0))
        return 1.5;
    const double rawStep = atLeast / kStepsEachSide;
    const double decade = std::pow(10.0, std::floor(std::log10(rawStep)));
    // For 0.7 the raw step is 0.233 and the decade 0.1; 0.25 fits first, giving 0.75.
    for (double mantissa : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double step = mantissa * decade;
        if (step * kStepsEachSide >= atLeast * (1 - 1e-12))
            return step * kStepsEachSide;
    }
    return 10 * decade * kStepsEachSide;
}

}  // namespace sourcecal
