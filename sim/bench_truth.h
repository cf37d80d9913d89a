#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>

namespace sim {

// The test set's two output ports.
enum class TestSetPort { RfInOut, RfOutOnly };

// A smooth error against frequency: a level, a slope, a bow and a slow ripple, in dB.
struct SmoothCurve {
    double level = 0;
    double slope = 0;    // dB per GHz from 1.5 GHz
    double bow = 0;      // dB per GHz squared
    double ripple = 0;   // dB
    double cyclesPerGHz = 1;
    double phase = 0;
    double at(double frequencyHz) const;
};

// The bench's measured quantities that vary over frequency, and so from band to band, as a real
// test set's do (see BenchTruth::varied).
enum class Varied {
    ReceiverSnr,
    ModulationEvm,
    ModulationFrequencyError,
    CarrierFeedthrough,
    OriginOffset,
    FormatFactor,
    BurstFrequencyError,
    BurstRipple,
    BurstEvm,
    BurstOriginOffset,
    BurstRmsPhaseError,
    BurstPeakPhaseError,
};
inline constexpr std::size_t kVariedQuantities = 12;

// What the bench knows and the program must find out by measuring: the errors of each source
// path, of the attenuator steps, of the sensor and of the generator, drawn from the bench's seed
// so a run repeats, but different for every seed. A correct calibration cancels them; tests may
// ask for them to check a result, the program never can.
class BenchTruth {
public:
    explicit BenchTruth(std::uint32_t seed);

    // The level that arrives at the port less the level set, in dB, for the source path at this
    // frequency and attenuator setting (its column of the level-loss data, 1 to 12).
    double sourceError(int source, TestSetPort port, double frequencyHz, int attenuatorColumn) const;

    // What the sensor reads above the true power after the meter's cal-factor correction for
    // the frequency the signal really has.
    double sensorError(double frequencyHz) const { return sensorResidual_.at(frequencyHz); }
    // The sensor's cal factor; a meter set to another frequency than the signal's corrects with
    // the wrong one and reads off by the difference.
    double sensorCalFactor(double frequencyHz) const { return sensorCalFactor_.at(frequencyHz); }
    double generatorError(double frequencyHz) const { return generatorError_.at(frequencyHz); }
    // What the test set's own power measurement reads above the power at its RF IN/OUT port, left
    // over after its factory calibration; the thermal detector's paths read a further offset
    // until its null is adjusted.
    double receiverError(double frequencyHz) const;
    double thermalNullOffsetDb() const { return thermalNullOffset_; }

    // Option 003's loopback path from RF source 1 into the test set's own analyzer: what arrives
    // there above the level that reaches the RF IN/OUT port, in dB (the path has gain).
    double loopbackGain(double frequencyHz) const { return loopbackGain_.at(frequencyHz) + loopbackFaultDb; }
    // Source 2 reaches the analyzer through a switch of its own: its loopback differs from source 1's
    // by this much, so a power of source 2 judged against one of source 1 is visibly off.
    double source2LoopbackOffsetDb() const { return source2LoopbackOffset_; }
    // How much the source's level changes when its IQ modulator is switched on.
    double iqStepDb(double frequencyHz) const { return iqStep_.at(frequencyHz); }
    // What the digital average power detector reads above a modulated signal until its own
    // calibration ("cal:dap?") has run.
    double dapCalibrationErrorDb() const { return dapCalibrationError_; }
    // The gain of the test set's digital down-converter against its expected power, which its
    // own calibration table ("pl13:stat:ddc:cal:tpt?") reports.
    double ddcGainDb(double frequencyHz) const { return ddcGain_.at(frequencyHz); }
    // What the converter's gain differs by with its calibration format for modulated signals
    // ("on") from its CW format: the calibration table reports each, so a format factor that
    // subtracts them the wrong way round is off by twice this.
    double ddcModulatedFormatGainDb() const { return ddcModulatedFormatGain_; }
    // What the cell generator and the noise source put out for a level, as linear factors: the
    // test set's "lss_digital_level_factors" file holds them as the factory measured them.
    double cellLevelFactor() const { return cellLevelFactor_; }
    double awgnLevelFactor() const { return awgnLevelFactor_; }
    // The quality of source 1's modulation as the waveform measurements see it at their best.
    struct Modulation {
        double evmPercent;
        double frequencyErrorHz;
        double feedthroughDb;  // the carrier that leaks through (CDMA 2000)
        double originOffsetDb;  // the same for WCDMA
    };
    // At a frequency: what is drawn for the bench, moved by the frequency's variation.
    Modulation modulation(double frequencyHz) const;
    // The converter's signal-to-noise ratio in its noise filter at the power it expects, tuned to
    // this frequency: never less than receiver::kSnrDb and at most a quarter of a dB above it, so
    // a loopback level a dB low still fails its limit everywhere.
    double receiverSnrDb(double frequencyHz) const;
    // What the converter's channel filter reads of a modulated signal below a tone of the same power.
    double formatFactorDb(double frequencyHz) const;

    // The seeded variation of a measured quantity over frequency: smooth, between `low` and `high`,
    // its own for each quantity, each of the test set's two sources (`unit`) and each seed, so that
    // a value read at the wrong frequency or band is another value. Drawn apart from the errors
    // above, which so stay what they were for every seed.
    double varied(Varied quantity, double frequencyHz, double low, double high, int unit = 1) const;

    // Model oddities, off unless a bench switches them on.
    double driftDbPerMinute = 0;                // the calibrated source drifts while it is on
    double levelShiftDb = 0;                    // every source path puts out this much more (set after
                                                // the factory data was made: the sources are off by it)
    std::optional<int> deadAttenuatorColumn;    // this step adds a further 3 dB error
    double sensorZeroOffsetMw = 0;              // an unzeroed sensor adds this power
    double receiverFaultDb = 0;                 // the test set's power measurement is off by this
    double receiverFaultAboveHz = 1.5e9;        // ... at and above this frequency
    double loopbackFaultDb = 0;                 // the loopback path's gain is off by this
    double detectorFaultDb = 0;                 // the detector reads modulated signals off by this

    // Lets a test give a path a known error instead of the drawn one.
    void setSourceCurve(int source, TestSetPort port, SmoothCurve curve) { paths_[index(source, port)].curve = curve; }
    void setLoopbackGainCurve(SmoothCurve curve) { loopbackGain_ = curve; }

private:
    struct Path {
        SmoothCurve curve;
        double firstStep = 0;  // the 10 dB step against 0 dB
        double perStep = 0;    // each further step
    };
    static std::size_t index(int source, TestSetPort port)
    {
        return static_cast<std::size_t>((source == 2 ? 1 : 0) + (port == TestSetPort::RfOutOnly ? 2 : 0));
    }

    std::array<Path, 4> paths_;
    SmoothCurve sensorResidual_;
    SmoothCurve sensorCalFactor_;
    SmoothCurve generatorError_;
    SmoothCurve receiverResidual_;
    double thermalNullOffset_ = 0;
    SmoothCurve loopbackGain_;
    SmoothCurve iqStep_;
    double dapCalibrationError_ = 0;
    SmoothCurve ddcGain_;
    double cellLevelFactor_ = 1;
    double awgnLevelFactor_ = 1;
    Modulation modulation_{};
    // Two waves for each quantity and unit, whose sum stays within 0 and 1.
    struct Wave {
        double cyclesPerGHz;
        double phase;
    };
    std::array<std::array<std::array<Wave, 2>, 2>, kVariedQuantities> variations_{};
    double source2LoopbackOffset_ = 0;
    double ddcModulatedFormatGain_ = 0;
};

// The attenuator column of the level-loss data for a setting in dB: 1 for 0 dB, 2 to 5 for 10
// to 40 dB, 6 for the 0 dB bypass used above the normal range, 7 to 12 for 50 to 100 dB.
int AttenuatorColumn(int attenuatorDb, bool bypass);

// A value drawn evenly from [low, high) of a seeded sequence: how the bench draws its hidden errors.
double uniform(std::mt19937& random, double low, double high);

}  // namespace sim
