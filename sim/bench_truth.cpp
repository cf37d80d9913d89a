#include "sim/bench_truth.h"

#include "sim/receiver_model.h"

#include <cmath>
#include <numbers>

namespace sim {

double uniform(std::mt19937& random, double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(random);
}

namespace {

// Errors that stay within about 1.7 dB over 400 MHz to 2.7 GHz with every step included, so an
// uncalibrated source is off but never beyond the calibration's 2 dB limit.
SmoothCurve drawSourceCurve(std::mt19937& random)
{
    return {.level = uniform(random, -0.9, 0.4),
            .slope = uniform(random, -0.25, 0.25),
            .bow = uniform(random, -0.08, 0.08),
            .ripple = uniform(random, 0, 0.08),
            .cyclesPerGHz = uniform(random, 0.5, 1.5),
            .phase = uniform(random, 0, 2 * std::numbers::pi)};
}

}  // namespace

double SmoothCurve::at(double frequencyHz) const
{
    const double x = frequencyHz / 1e9 - 1.5;
    return level + slope * x + bow * x * x + ripple * std::sin(2 * std::numbers::pi * cyclesPerGHz * x + phase);
}

BenchTruth::BenchTruth(std::uint32_t seed)
{
    std::mt19937 random(seed);
    for (Path& path : paths_) {
        path.curve = drawSourceCurve(random);
        path.firstStep = uniform(random, -0.3, 0.3);
        path.perStep = uniform(random, -0.04, 0.04);
    }
    sensorResidual_ = {.level = uniform(random, -0.01, 0.01),
                       .slope = uniform(random, -0.005, 0.005),
                       .ripple = uniform(random, 0, 0.005),
                       .cyclesPerGHz = uniform(random, 0.5, 2),
                       .phase = uniform(random, 0, 6)};
    sensorCalFactor_ = {.level = uniform(random, -0.2, -0.05), .slope = uniform(random, -0.15, -0.05),
                        .bow = uniform(random, -0.05, 0)};
    generatorError_ = {.level = uniform(random, -0.3, 0.3),
                       .slope = uniform(random, -0.1, 0.1),
                       .ripple = uniform(random, 0, 0.05),
                       .cyclesPerGHz = uniform(random, 0.5, 1.5),
                       .phase = uniform(random, 0, 6)};
    // Drawn last, so the errors above stay what they were for every seed.
    receiverResidual_ = {.level = uniform(random, -0.1, 0.1),
                         .slope = uniform(random, -0.06, 0.06),
                         .ripple = uniform(random, 0, 0.04),
                         .cyclesPerGHz = uniform(random, 0.5, 2),
                         .phase = uniform(random, 0, 6)};
    thermalNullOffset_ = uniform(random, 0.6, 1.4) * (uniform(random, 0, 1) < 0.5 ? -1 : 1);
    // A loopback path between 14 and 26 dB over 400 MHz to 2.2 GHz, smooth enough that
    // interpolating nine points of it misses by well under a tenth of a dB.
    loopbackGain_ = {.level = uniform(random, 18.5, 21.5),
                     .slope = uniform(random, -2.5, 2.5),
                     .bow = uniform(random, -1.0, 1.0),
                     .ripple = uniform(random, 0, 0.05),
                     .cyclesPerGHz = uniform(random, 0.3, 0.6),
                     .phase = uniform(random, 0, 6)};
    iqStep_ = {.level = uniform(random, -1.3, -0.7), .slope = uniform(random, -0.2, 0.2)};
    dapCalibrationError_ = uniform(random, 0.4, 0.7) * (uniform(random, 0, 1) < 0.5 ? -1 : 1);
    // Large enough that a calibration table read with the wrong sign fails the demodulation tests.
    ddcGain_ = {.level = uniform(random, 0.8, 1.4) * (uniform(random, 0, 1) < 0.5 ? -1 : 1),
                .slope = uniform(random, -0.1, 0.1),
                .bow = uniform(random, -0.05, 0.05)};
    // Far enough from 1 and from each other that a factor left out or taken from the wrong
    // column moves a level accuracy result beyond its limits.
    cellLevelFactor_ = uniform(random, 0.6, 0.72);
    awgnLevelFactor_ = uniform(random, 1.25, 1.45);
    modulation_ = {.evmPercent = uniform(random, 1.2, 2.2),
                   .frequencyErrorHz = uniform(random, -20, 20),
                   .feedthroughDb = uniform(random, -42, -34),
                   .originOffsetDb = uniform(random, -42, -35)};
    // Drawn after everything above, which so stays what it was for every seed.
    source2LoopbackOffset_ = uniform(random, 0.4, 0.8) * (uniform(random, 0, 1) < 0.5 ? -1 : 1);
    ddcModulatedFormatGain_ = uniform(random, 0.4, 0.8) * (uniform(random, 0, 1) < 0.5 ? -1 : 1);
    // A sequence of their own, so every draw above stays what it was for every seed.
    std::mt19937 variation(seed ^ 0x9e3779b9u);
    for (auto& units : variations_) {
        for (auto& waves : units) {
            // A slow wave across the bands and a quicker one within them.
            waves[0] = {uniform(variation, 0.5, 1.2), uniform(variation, 0, 2 * std::numbers::pi)};
            waves[1] = {uniform(variation, 2.0, 4.0), uniform(variation, 0, 2 * std::numbers::pi)};
        }
    }
}

double BenchTruth::varied(Varied quantity, double frequencyHz, double low, double high, int unit) const
{
    const auto& waves = variations_[static_cast<std::size_t>(quantity)][unit == 2 ? 1 : 0];
    const double x = frequencyHz / 1e9;
    const auto wave = [x](const Wave& w) { return std::sin(2 * std::numbers::pi * w.cyclesPerGHz * x + w.phase); };
    const double share = 0.5 + 0.3 * wave(waves[0]) + 0.2 * wave(waves[1]);
    return low + (high - low) * share;
}

BenchTruth::Modulation BenchTruth::modulation(double frequencyHz) const
{
    return {.evmPercent = modulation_.evmPercent + varied(Varied::ModulationEvm, frequencyHz, -0.3, 0.3),
            .frequencyErrorHz =
                modulation_.frequencyErrorHz + varied(Varied::ModulationFrequencyError, frequencyHz, -8, 8),
            .feedthroughDb = modulation_.feedthroughDb + varied(Varied::CarrierFeedthrough, frequencyHz, -2, 2),
            .originOffsetDb = modulation_.originOffsetDb + varied(Varied::OriginOffset, frequencyHz, -2, 2)};
}

double BenchTruth::receiverSnrDb(double frequencyHz) const
{
    return receiver::kSnrDb + varied(Varied::ReceiverSnr, frequencyHz, 0, 0.25);
}

double BenchTruth::formatFactorDb(double frequencyHz) const
{
    return receiver::kFormatFactorDb + varied(Varied::FormatFactor, frequencyHz, -0.03, 0.03);
}

double BenchTruth::receiverError(double frequencyHz) const
{
    return receiverResidual_.at(frequencyHz) + (frequencyHz >= receiverFaultAboveHz ? receiverFaultDb : 0.0);
}

double BenchTruth::sourceError(int source, TestSetPort port, double frequencyHz, int attenuatorColumn) const
{
    const Path& path = paths_[index(source, port)];
    double error = path.curve.at(frequencyHz) + levelShiftDb;
    // Columns 1 and 6 are the 0 dB states; every other step adds its own small error.
    const int step = attenuatorColumn <= 5 ? attenuatorColumn - 1 : attenuatorColumn == 6 ? 0 : attenuatorColumn - 2;
    if (step > 0)
        error += path.firstStep + (step - 1) * path.perStep;
    if (deadAttenuatorColumn && *deadAttenuatorColumn == attenuatorColumn)
        error += 3.0;
    return error;
}

int AttenuatorColumn(int attenuatorDb, bool bypass)
{
    if (bypass)
        return 6;
    const int step = attenuatorDb / 10;
    return step <= 4 ? 1 + step : 2 + step;
}

}  // namespace sim
