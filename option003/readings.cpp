/*
 * Turns instrument reply text into optional numbers, leaving the number parsing itself to
 * platform::parseMeasurement.
 */
#include "option003/readings.h"

#include "platform/text.h"

#include <vector>

namespace option003 {

std::optional<double> ReplyField(const std::string& reply, std::size_t n)
{
    const std::vector<std::string> fields = platform::split(reply, ',');
    // n is unsigned, so n >= 1 must hold before n - 1 is used, which would wrap at 0.
    return n >= 1 && fields.size() >= n ? platform::parseMeasurement(fields[n - 1]) : std::nullopt;
}

std::optional<double> DapPower(const std::string& reply)
{
    return ReplyField(reply, 2);
}

std::optional<double> MeterPower(const std::string& reply)
{
    return platform::parseMeasurement(reply);
}

}  // namespace option003
