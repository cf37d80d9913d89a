/*
 * Estimates the path factor at a frequency from the measured factors of its two neighbours.
 */
#include "option003/path_loss_factors.h"

namespace option003 {

std::optional<float> PathLossFactors::Interpolated(double megahertz) const
{
    const double first = kLoopbackFrequencies.front();
    const double last = kLoopbackFrequencies.back();
    if (!(megahertz >= first && megahertz <= last))
        return std::nullopt;
    // The top frequency has no higher neighbour, so the search below would run past the end of the
    // array.
    if (megahertz == last)
        return PathLossCF.back();
    std::size_t i = 1;
    while (kLoopbackFrequencies[i] <= megahertz)
        ++i;
    const double lowFrequency = kLoopbackFrequencies[i - 1];
    const double highFrequency = kLoopbackFrequencies[i];
    const double low = PathLossCF[i - 1];
    const double high = PathLossCF[i];
    // For example, 850 MHz between 20 dB at 800 and 22 dB at 900 gives 21 dB.
    return static_cast<float>(low + (megahertz - lowFrequency) * (high - low) / (highFrequency - lowFrequency));
}

}  // namespace option003
