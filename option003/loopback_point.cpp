#include "option003/loopback_point.h"

#include "option003/readings.h"
#include "platform/text.h"

#include <cmath>

namespace option003 {
namespace {

constexpr double kHighestSourceDbm = -13;
constexpr int kReadingsAveraged = 10;
// The converter's filter readings answer their power in this field.
constexpr std::size_t kFilterPowerField = 8;

}  // namespace

float FactorAtPoint(clsOpt003LBPathLoss& pathLoss, const std::string& pFreq)
{
    const double megahertz = RoundHalfEven(platform::parseDecimal(pFreq).value_or(0.0));
    return pathLoss.GetInterpolatedCF(platform::formatFixed(megahertz, 0));
}

LoopbackSourceLevel SourceLevelFor(double wantedDbm, float factor)
{
    const auto level = static_cast<float>(wantedDbm - factor);
    if (level > kHighestSourceDbm)
        return {static_cast<float>(kHighestSourceDbm), true};
    return {level, false};
}

std::optional<float> AverageOfTenReadings(Opt003Context& context, const std::string& query)
{
    float sum = 0;
    bool allRead = true;
    // All ten are asked even after one failed, so the test set sees the same dialogue every time.
    for (int i = 0; i < kReadingsAveraged; ++i) {
        const std::optional<double> reading = ReplyField(context.tsQuery(query), kFilterPowerField);
        allRead = allRead && reading.has_value();
        if (reading)
            sum += static_cast<float>(*reading);
    }
    if (!allRead)
        return std::nullopt;
    return sum / static_cast<float>(kReadingsAveraged);
}

std::optional<double> LevelOfTenReadings(Opt003Context& context, const std::string& query)
{
    const std::optional<float> average = AverageOfTenReadings(context, query);
    if (!average || !(*average > 0))
        return std::nullopt;
    return 10.0 * std::log10(static_cast<double>(*average));
}

double RoundHalfEven(double value)
{
    // The default rounding mode of the floating-point environment rounds halves to even.
    return std::nearbyint(value);
}

std::string LevelText(float dbm)
{
    return platform::formatGeneral(dbm, 7);
}

std::string LevelText(double dbm)
{
    return platform::formatGeneral(dbm, 15);
}

}  // namespace option003
