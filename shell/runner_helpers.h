#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <string>

namespace shell {

// A colour as the windows store it: red + 256 * green + 65536 * blue.
using Rgb = std::uint32_t;
constexpr Rgb rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return red + 256 * green + 65536 * blue;
}
inline constexpr Rgb kIndicatorLit = rgb(0, 255, 0);
inline constexpr Rgb kIndicatorDark = rgb(0, 0, 0);

// A small lamp of a runner window.
class IndicatorShape {
public:
    virtual ~IndicatorShape() = default;
    virtual void setFillColor(Rgb colour) = 0;
    virtual void setBorderColor(Rgb colour) = 0;
};

// Lit: green fill and border; dark: black fill and border.
void SetIndicator(IndicatorShape& shape, bool lit);

// Waits the given milliseconds through the run's clock, which keeps the window alive.
inline void WaitMs(platform::Clock& clock, std::int64_t milliseconds)
{
    clock.waitMs(milliseconds);
}

// The decimal separator of the system's default locale, as the runners show numbers. Numbers on
// the wire, in data files and in test tables always use ".".
std::string ReadDecimalSeparator();

}  // namespace shell
