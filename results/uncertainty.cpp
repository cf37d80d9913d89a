#include "results/uncertainty.h"

#include <cmath>
#include <numeric>

namespace results {
namespace {

double percentInDb(double percent)
{
    return 10.0 * std::log10(1.0 + percent / 100.0);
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
    return std::sqrt(squares / (n - 1.0));
}

}  // namespace

UncertaintyBudget PowerPointBudget(const SensorUncertainty& sensor, double sourceReflection,
                                   const std::vector<double>& readingsDbm)
{
    UncertaintyBudget budget;
    budget.terms.push_back(term("Sensor calibration factor", "normal (k = 2)", percentInDb(sensor.calFactorPercent), 2.0));
    budget.terms.push_back(term("Linearity", "rectangular", percentInDb(sensor.linearityPercent), std::sqrt(3.0)));
    // The worst case of the mismatch between source and sensor, whose phase is unknown.
    budget.terms.push_back(term("Mismatch", "U-shaped", 20.0 * std::log10(1.0 + sourceReflection * sensor.reflection),
                                std::sqrt(2.0)));
    budget.readings = static_cast<int>(readingsDbm.size());
    if (readingsDbm.size() >= 2)
        budget.terms.push_back(term("Repeatability", "normal (type A)", standardDeviation(readingsDbm),
                                    std::sqrt(static_cast<double>(readingsDbm.size()))));
    double squares = 0;
    for (const UncertaintyTerm& t : budget.terms)
        squares += t.standardDb * t.standardDb;
    budget.combinedDb = std::sqrt(squares);
    budget.expandedDb = kCoverageFactor * budget.combinedDb;
    return budget;
}

}  // namespace results
