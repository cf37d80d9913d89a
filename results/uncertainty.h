#pragma once

#include <optional>
#include <string>
#include <vector>

namespace results {

// What the bench's standards contribute to a power reading's uncertainty, as their data sheets
// and calibration certificates state it.
struct SensorUncertainty {
    // The calibration factor's uncertainty in %: an expanded uncertainty (k = 2) from the sensor's
    // certificate, or a data-sheet limit (rectangular) when `calFactorIsLimit`.
    double calFactorPercent = 2.0;
    // The meter and sensor's linearity, a limit (rectangular), in %.
    double linearityPercent = 1.0;
    // The sensor's reflection coefficient magnitude (VSWR 1.10).
    double reflection = 0.05;
    bool calFactorIsLimit = false;

    bool operator==(const SensorUncertainty&) const = default;
};

// The T530 source's output reflection coefficient magnitude (VSWR 1.50).
inline constexpr double kDefaultSourceReflection = 0.2;
// A two-resistor power splitter's output as the sensor sees it (VSWR 1.22).
inline constexpr double kDefaultSplitterReflection = 0.1;

// One term of the budget: its standard uncertainty in dB and how it was found.
struct UncertaintyTerm {
    std::string name;
    std::string distribution;  // "normal (k = 2)", "rectangular", "U-shaped", "normal (type A)"
    double limitDb = 0;        // the stated value or limit in dB, before dividing by the divisor
    double divisor = 1;
    double standardDb = 0;

    bool operator==(const UncertaintyTerm&) const = default;
};

struct UncertaintyBudget {
    std::vector<UncertaintyTerm> terms;
    double combinedDb = 0;  // root sum of squares of the terms' standard uncertainties
    double expandedDb = 0;  // k = 2
    int readings = 0;       // how many readings the repeatability came from (under 2: none)
};

inline constexpr double kCoverageFactor = 2.0;

// The terms of a power reading's budget that do not depend on the readings: the sensor's
// calibration factor and linearity and the mismatch between the source and the sensor, each as
// the larger of its two sides in dB.
std::vector<UncertaintyTerm> FixedPowerTerms(const SensorUncertainty& sensor, double sourceReflection);

// The budget of one point from the fixed terms and the repeatability of the readings the run
// took at the point (the experimental standard deviation of their mean; no term from fewer than
// two).
UncertaintyBudget PointBudget(const std::vector<UncertaintyTerm>& fixedTerms, const std::vector<double>& readingsDbm);

UncertaintyBudget PowerPointBudget(const SensorUncertainty& sensor, double sourceReflection,
                                   const std::vector<double>& readingsDbm);

// What a run's power readings were uncertain by when it was made: kept with its record, so a
// certificate printed later shows the uncertainty the run had and not that of the day's settings.
struct PowerBudgetBasis {
    std::string sensorModel;  // as the sensor named itself; its figures are the defaults when unlisted
    SensorUncertainty sensor;
    std::string source;  // what feeds the sensor: "test set" or "power splitter"
    double sourceReflection = kDefaultSourceReflection;
    std::vector<UncertaintyTerm> terms;  // the fixed terms as they were computed then

    bool operator==(const PowerBudgetBasis&) const = default;
};

}  // namespace results
