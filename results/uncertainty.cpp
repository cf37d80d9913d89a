/*
 * Works out how uncertain a power reading is, in dB. FixedPowerTerms turns the sensor's figures
 * and the mismatch into terms that hold for a whole run; PointBudget copies them, adds the scatter
 * of one point's readings and combines everything as a root sum of squares. Each term is a limit
 * divided by the divisor of its distribution, so that unlike terms can be added.
 */
#include "results/uncertainty.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace results {
namespace {

// A ratio's uncertainty of ±percent is not symmetric in dB: the side below 1 is the larger.
double percentInDb(double percent)
{
    // For 5 % the sides are 0.212 dB and 0.223 dB, and the second is returned. The percentage must
    // stay below 100 for the lower logarithm to be finite.
    return std::max(10.0 * std::log10(1.0 + percent / 100.0), std::fabs(10.0 * std::log10(1.0 - percent / 100.0)));
}

UncertaintyTerm term(std::string name, std::string distribution, double limitDb, double divisor)
{
    return {std::move(name), std::move(distribution), limitDb, divisor, limitDb / divisor};
}

// The experimental standard deviation of the readings (n - 1 in the denominator).
double standardDeviation(const std::vector<double>& values)
{
    const double n = static_cast<double>(values.size());
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / n;
    double squares = 0;
    for (double value : values)
        squares += (value - mean) * (value - mean);
    // Needs at least two values, as one would divide by zero; PointBudget checks this before
    // calling.
    return std::sqrt(squares / (n - 1.0));
}

}  // namespace

std::vector<UncertaintyTerm> FixedPowerTerms(const SensorUncertainty& sensor, double sourceReflection)
{
    std::vector<UncertaintyTerm> terms;
    terms.push_back(sensor.calFactorIsLimit
                        ? term("Sensor calibration factor", "rectangular", percentInDb(sensor.calFactorPercent),
                               std::sqrt(3.0))
                        : term("Sensor calibration factor", "normal (k = 2)", percentInDb(sensor.calFactorPercent), 2.0));
    terms.push_back(term("Linearity", "rectangular", percentInDb(sensor.linearityPercent), std::sqrt(3.0)));
    // The worst case of the mismatch between source and sensor, whose phase is unknown: the
    // reflections subtracting move the reading further than adding.
    const double product = sourceReflection * sensor.reflection;
    // With reflections of 0.2 and 0.05 the product is 0.01: the sides are 0.0873 and 0.0864 dB,
    // and the larger divided by the square root of 2 gives 0.0617 dB. The product must be below 1.
    terms.push_back(term("Mismatch", "U-shaped",
                         std::max(std::fabs(20.0 * std::log10(1.0 - product)), 20.0 * std::log10(1.0 + product)),
                         std::sqrt(2.0)));
    return terms;
}

UncertaintyBudget PointBudget(const std::vector<UncertaintyTerm>& fixedTerms, const std::vector<double>& readingsDbm)
{
    UncertaintyBudget budget;
    budget.terms = fixedTerms;
    budget.readings = static_cast<int>(readingsDbm.size());
    // Dividing by the square root of the count gives the deviation of the mean: 10.0 and 10.2 dBm
    // deviate by 0.141, so the term is 0.1 dB.
    if (readingsDbm.size() >= 2)
        budget.terms.push_back(term("Repeatability", "normal (type A)", standardDeviation(readingsDbm),
                                    std::sqrt(static_cast<double>(readingsDbm.size()))));
    double squares = 0;
    for (const UncertaintyTerm& t : budget.terms)
        squares += t.standardDb * t.standardDb;
    budget.combinedDb = std::sqrt(squares);
    // The default sensor and source with fewer than two readings give 0.080 dB combined and 0.160
    // dB expanded.
    budget.expandedDb = kCoverageFactor * budget.combinedDb;
    return budget;
}

UncertaintyBudget PowerPointBudget(const SensorUncertainty& sensor, double sourceReflection,
                                   const std::vector<double>& readingsDbm)
{
    return PointBudget(FixedPowerTerms(sensor, sourceReflection), readingsDbm);
}

}  // namespace results
