#pragma once

#include <optional>
#include <string>
#include <vector>

namespace results {

// What the bench's standards contribute to a power reading's uncertainty, as their data sheets
// and calibration certificates state it.
struct SensorUncertainty {
    // The calibration factor's expanded uncertainty (k = 2) from the sensor's certificate, in %.
    double calFactorPercent = 2.0;
    // The meter and sensor's linearity, a limit (rectangular), in %.
    double linearityPercent = 1.0;
    // The sensor's reflection coefficient magnitude (VSWR 1.10).
    double reflection = 0.05;
};

// The T530 source's output reflection coefficient magnitude (VSWR 1.50).
inline constexpr double kDefaultSourceReflection = 0.2;

// One term of the budget: its standard uncertainty in dB and how it was found.
struct UncertaintyTerm {
    std::string name;
    std::string distribution;  // "normal (k = 2)", "rectangular", "U-shaped", "normal (type A)"
    double limitDb = 0;        // the stated value or limit in dB, before dividing by the divisor
    double divisor = 1;
    double standardDb = 0;
};

struct UncertaintyBudget {
    std::vector<UncertaintyTerm> terms;
    double combinedDb = 0;  // root sum of squares of the terms' standard uncertainties
    double expandedDb = 0;  // k = 2
    int readings = 0;       // how many readings the repeatability came from (under 2: none)
};

inline constexpr double kCoverageFactor = 2.0;

// The budget of one power point: the sensor's calibration factor and linearity, the mismatch
// between the source and the sensor, and the repeatability of the readings the run took at the
// point (the experimental standard deviation of their mean; no term from fewer than two).
UncertaintyBudget PowerPointBudget(const SensorUncertainty& sensor, double sourceReflection,
                                   const std::vector<double>& readingsDbm);

}  // namespace results
