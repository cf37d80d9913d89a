#pragma once

#include <array>
#include <optional>

namespace option003 {

// The loopback path's gain at the nine fixed frequencies, measured by the path-loss test and
// used by every later Option 003 test until the program ends; 0 dB until measured.
struct PathLossFactors {
    static constexpr std::array<int, 9> kLoopbackFrequencies{400, 500, 800, 900, 1000, 1800, 1900, 2000, 2200};
    std::array<float, 9> PathLossCF{};

    // The factor at `megahertz`, straight-line between the two measured frequencies around it
    // (computed in double, returned in single precision); nothing outside 400 to 2200 MHz.
    std::optional<float> Interpolated(double megahertz) const;
};

}  // namespace option003
