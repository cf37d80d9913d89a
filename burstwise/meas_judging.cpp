/*
 * Turns fetched replies into numbers, reduces the numbers of several configurations to one worst
 * value, and words the verdict on it. A missing reading travels through as NaN, so each step that
 * compares values tests for it first. Nothing here keeps state between calls.
 */
#include "burstwise/meas_judging.h"

#include "platform/text.h"

#include <algorithm>
#include <cmath>

namespace burstwise {
namespace {

std::size_t configs(std::size_t size, int numConfigs)
{
    // A numConfigs below 1 counts as 1, and entries beyond numConfigs are left out of the
    // judgement.
    return std::min(size, static_cast<std::size_t>(std::max(numConfigs, 1)));
}

// The worst of the configurations' values by `worse`; no reading in any of them is the worst.
template <typename Worse>
double Worst(const std::vector<double>& values, int numConfigs, Worse worse)
{
    double worst = values.empty() ? 0 : values[0];
    for (std::size_t i = 0; i < configs(values.size(), numConfigs); ++i) {
        // Comparisons with NaN are false, so without this test a missing reading after the first
        // entry would be passed over.
        if (IsNoReading(values[i]))
            return kNoReading;
        if (worse(values[i], worst))
            worst = values[i];
    }
    return worst;
}

}  // namespace

bool IsNoReading(double value)
{
    return std::isnan(value);
}

double ResultValue(const std::string& reply)
{
    return platform::leadingMeasurement(reply).value_or(kNoReading);
}

double LargestBySize(const std::vector<double>& values, int numConfigs)
{
    return Worst(values, numConfigs, [](double value, double worst) { return std::fabs(value) > std::fabs(worst); });
}

double Largest(const std::vector<double>& values, int numConfigs)
{
    return Worst(values, numConfigs, [](double value, double worst) { return value > worst; });
}

double Smallest(const std::vector<double>& values, int numConfigs)
{
    return Worst(values, numConfigs, [](double value, double worst) { return value < worst; });
}

double BurstFlatness(const std::vector<double>& upper, const std::vector<double>& lower, int numConfigs)
{
    const double smallestUpper = Smallest(upper, numConfigs);
    const double smallestLower = Smallest(lower, numConfigs);
    // std::min keeps its first argument when the second is NaN, so a missing lower value would
    // vanish without this test.
    if (IsNoReading(smallestUpper) || IsNoReading(smallestLower))
        return kNoReading;
    // Smallest values of 0.4 above and 0.1 below give 1 - 0.1 = 0.9.
    return 1.0 - std::min(smallestUpper, smallestLower);
}

int WorstIntegrity(const std::vector<int>& integrities, int numConfigs)
{
    int worst = 0;
    const std::size_t n = configs(integrities.size(), numConfigs);
    for (std::size_t i = 0; i < n; ++i) {
        // The test for 0 lets the first nonzero indicator in; after that only smaller ones replace
        // it, so 0, 11, 5 gives 5.
        if (integrities[i] != 0 && (worst == 0 || integrities[i] < worst))
            worst = integrities[i];
    }
    return worst;
}

std::string PassFailText(int worstIntegrity, double value, double low, double high)
{
    // The integrity is judged before the value, so a value within its limits still fails when any
    // configuration reported an indicator.
    if (worstIntegrity != 0)
        return "Fail (" + std::to_string(worstIntegrity) + ")";
    if (IsNoReading(value))
        return "Fail";
    return low <= value && value <= high ? "Pass" : "Fail";
}

std::string OriginOffsetPassFailText(double value, double low)
{
    return !IsNoReading(value) && value >= low ? "Pass" : "Fail";
}

std::string CommandNumber(double value)
{
    return platform::formatFixed(value, 3);
}

}  // namespace burstwise
