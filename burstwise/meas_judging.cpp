#include "burstwise/meas_judging.h"

#include "platform/text.h"

#include <algorithm>
#include <cmath>

namespace burstwise {
namespace {

std::size_t configs(const std::vector<double>& values, int numConfigs)
{
    return std::min(values.size(), static_cast<std::size_t>(std::max(numConfigs, 1)));
}

}  // namespace

double LargestBySize(const std::vector<double>& values, int numConfigs)
{
    double worst = values.empty() ? 0 : values[0];
    for (std::size_t i = 1; i < configs(values, numConfigs); ++i) {
        if (std::fabs(values[i]) > std::fabs(worst))
            worst = values[i];
    }
    return worst;
}

double Largest(const std::vector<double>& values, int numConfigs)
{
    double worst = values.empty() ? 0 : values[0];
    for (std::size_t i = 1; i < configs(values, numConfigs); ++i)
        worst = std::max(worst, values[i]);
    return worst;
}

double Smallest(const std::vector<double>& values, int numConfigs)
{
    double worst = values.empty() ? 0 : values[0];
    for (std::size_t i = 1; i < configs(values, numConfigs); ++i)
        worst = std::min(worst, values[i]);
    return worst;
}

double BurstFlatness(const std::vector<double>& upper, const std::vector<double>& lower, int numConfigs)
{
    return 1.0 - std::min(Smallest(upper, numConfigs), Smallest(lower, numConfigs));
}

int WorstIntegrity(const std::vector<int>& integrities, int numConfigs)
{
    int worst = 0;
    const std::size_t n = std::min(integrities.size(), static_cast<std::size_t>(std::max(numConfigs, 1)));
    for (std::size_t i = 0; i < n; ++i) {
        if (integrities[i] != 0 && (worst == 0 || integrities[i] < worst))
            worst = integrities[i];
    }
    return worst;
}

std::string PassFailText(int worstIntegrity, double value, double low, double high)
{
    if (worstIntegrity != 0)
        return "Fail (" + std::to_string(worstIntegrity) + ")";
    return low <= value && value <= high ? "Pass" : "Fail";
}

std::string OriginOffsetPassFailText(double value, double low)
{
    return value >= low ? "Pass" : "Fail";
}

std::string CommandNumber(double value)
{
    return platform::formatFixed(value, 3);
}

}  // namespace burstwise
