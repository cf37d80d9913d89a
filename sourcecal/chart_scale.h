#pragma once

namespace sourcecal {

// The frequency span of every chart of a source's level error, in MHz: the calibrated band with a
// margin, so a run's chart and the history's chart of the same source compare at a glance.
inline constexpr double kChartLowestMHz = 300;
inline constexpr double kChartHighestMHz = 2800;

// The error chart's axis runs from -half to +half with 7 ticks (3 steps each side). The half
// range that holds `atLeast` and puts every tick on a round value: a step of 1, 2, 2.5 or 5 times
// a power of ten (0.2 dB ticks rather than 0.26).
double RoundChartHalfRange(double atLeast);

}  // namespace sourcecal
