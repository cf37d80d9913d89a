/*
 * Turns a time-out given as a number or as text into the unsigned 32-bit value that Timeout holds,
 * with one range check for both constructors.
 */
#include "instrument/timeout.h"

#include "platform/text.h"

#include <stdexcept>
#include <string>

namespace instrument {
namespace {

std::uint32_t checked(long long milliseconds)
{
    // Tested before the cast, which would wrap: 4294967296 would become 0 and -1 would become
    // 4294967295. Zero is accepted.
    if (milliseconds < 0 || milliseconds > 0xFFFFFFFFLL)
        throw std::invalid_argument("time-out out of range: " + std::to_string(milliseconds));
    return static_cast<std::uint32_t>(milliseconds);
}

}  // namespace

Timeout::Timeout(long milliseconds) : value_(checked(milliseconds)) {}

Timeout::Timeout(std::string_view milliseconds)
{
    const std::optional<long long> value = platform::parseInteger(milliseconds);
    if (!value)
        throw std::invalid_argument("time-out is not a number: \"" + std::string(milliseconds) + "\"");
    value_ = checked(*value);
}

}  // namespace instrument
