#pragma once

#include <algorithm>
#include <cmath>

// The T530's demodulating receiver as the loopback measurements see it: the constants of its model
// that the bench's truth is built from, so a test can say what a healthy test set must report.
namespace sim::receiver {

// The converter's signal-to-noise ratio in its noise filter with the signal at the power it
// expects, at its least (the bench's truth varies it over frequency by up to a quarter of a dB
// above this); a signal below that power loses the ratio dB for dB. Half a dB above what a healthy
// test set is judged against: a loopback level set from a path-loss factor a dB too high fails.
inline constexpr double kSnrDb = 30.5;
// What the converter's channel filter reads of a modulated signal below a tone of the same power,
// in its modulated format, on average over frequency.
inline constexpr double kFormatFactorDb = 0.09;
// Above the power it expects the converter has this much headroom; beyond, it clips and the
// modulation suffers: the error vector grows by this fraction for each dB.
inline constexpr double kHeadroomDb = 0.5;
inline constexpr double kClipEvmPerDb = 0.10;
// The WCDMA waveform's own error vector adds to the source's, as a fraction.
inline constexpr double kWcdmaEvmExcess = 0.008;
// The magnitude error's and the phase error's shares of the error vector (CDMA 2000).
inline constexpr double kMagnitudeShareOfEvm = 0.6;
inline constexpr double kPhaseShareOfEvm = 0.3;
// The spread of a frequency error reading, in Hz, and of a carrier feedthrough or origin offset
// reading, in dB.
inline constexpr double kFrequencyErrorNoiseHz = 2.0;
inline constexpr double kCarrierLeakNoiseDb = 0.3;

// How far a signal `aboveExpectedDb` over the power the converter expects is beyond its headroom:
// the dB that clip.
inline double ClipDb(double aboveExpectedDb)
{
    return std::max(0.0, aboveExpectedDb - kHeadroomDb);
}

// The error vector the waveform measurements see, as a fraction: the modulation's own
// (`evmFraction`) and the receiver's noise at `snrDb`, added as powers.
inline double EvmWithNoise(double evmFraction, double snrDb)
{
    return std::hypot(evmFraction, 1.0 / std::sqrt(std::pow(10.0, snrDb / 10.0)));
}

}  // namespace sim::receiver
