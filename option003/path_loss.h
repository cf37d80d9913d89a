#pragma once

#include "option003/opt003_context.h"

#include <optional>
#include <string>

namespace option003 {

// "Loopback Path Loss": the gain of the loopback path from RF source 1 to the test set's own
// analyzer at the nine loopback frequencies, reported against 12 to 28 dB and kept for the
// later tests, which interpolate it.
class clsOpt003LBPathLoss {
public:
    explicit clsOpt003LBPathLoss(Opt003Context& context) : context_(context) {}

    void RunLBPathLossCFs();

    // The factor for a frequency in MHz (as text, "." as decimal point), interpolated between
    // the measured ones. Outside 400 to 2200 MHz the user is told and the factor of the nearer
    // end is returned, so the caller's point is still set up near its level.
    float GetInterpolatedCF(const std::string& pFreq);

private:
    // One frequency: three analyzer readings; nothing when one of them was no reading.
    std::optional<double> measureFactor(int megahertz);

    Opt003Context& context_;
};

}  // namespace option003
