/*
 * Asks the power meter for its sensor's type and serial number through QuietQuery, and joins them
 * only when both replies came.
 */
#include "instrument/sensor_identity.h"

#include "platform/text.h"

namespace instrument {
namespace {

std::string withoutQuotes(const std::string& reply)
{
    std::string text = platform::trim(reply);
    // The length test keeps a single quote mark from counting as both ends.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

}  // namespace

std::string SensorIdentity(clsGPIB& gpib)
{
    const std::optional<std::string> model = gpib.QuietQuery(kPowerMeter, "serv:sens1:type?");
    const std::optional<std::string> serial = gpib.QuietQuery(kPowerMeter, "serv:sens1:snum?");
    return model && serial ? withoutQuotes(*model) + " " + withoutQuotes(*serial) : std::string();
}

}  // namespace instrument
