#include "option003/readings.h"

#include "platform/text.h"

#include <vector>

namespace option003 {

std::optional<double> DapPower(const std::string& reply)
{
    const std::vector<std::string> fields = platform::split(reply, ',');
    return fields.size() >= 2 ? platform::parseMeasurement(fields[1]) : std::nullopt;
}

std::optional<double> MeterPower(const std::string& reply)
{
    return platform::parseMeasurement(reply);
}

}  // namespace option003
