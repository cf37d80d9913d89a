#include "option003/readings.h"

#include "platform/text.h"

#include <cmath>
#include <vector>

namespace option003 {
namespace {

// Instruments answer this (9.91E+37) for a measurement they could not make.
constexpr double kNoReadingMark = 9.9e37;

std::optional<double> measured(const std::string& text)
{
    const std::optional<double> value = platform::parseDecimal(text);
    if (!value || std::fabs(*value) >= kNoReadingMark)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> DapPower(const std::string& reply)
{
    const std::vector<std::string> fields = platform::split(reply, ',');
    return fields.size() >= 2 ? measured(fields[1]) : std::nullopt;
}

std::optional<double> MeterPower(const std::string& reply)
{
    return measured(reply);
}

}  // namespace option003
