// The T530's demodulating receiver as Option 003's demodulation, level accuracy and waveform
// quality tests see it through the loopback: its digital down-converter (a gain against the
// power it expects, which its calibration table reports, a noise floor and a few tenths of a dB
// of headroom), the channel power measurement, the cell generator's added noise, and the CDMA
// 2000 and WCDMA waveform quality measurements.
#include "platform/text.h"
#include "sim/receiver_model.h"
#include "sim/t530.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

// Beyond the converter's headroom a tone reads low by this much for each dB. A loopback level set
// from a path-loss factor a dB too low clips.
constexpr double kClipLossPerDb = 4.0;
// In its CW format the converter reads a modulated signal lower still than the format factor.
constexpr double kCwFormatOnModulatedDb = 1.0;
// The intermediate frequency the converter puts the measurement frequency at.
constexpr double kIntermediateHz = 4e6;
// The channel power measurement reads a signal within this much of its expected power.
constexpr double kChannelPowerRangeDb = 25.0;

double toLinear(double db)
{
    return std::pow(10.0, db / 10.0);
}

double toDb(double linear)
{
    return 10.0 * std::log10(linear);
}

std::string number(double value)
{
    return platform::formatScientific(value, 6);
}

// The filters of "pl13:link:hwi:func? 1, ..." by their bandwidth code: the half width around the
// frequency asked for, and the noise they pass against the noise filter's.
struct Filter {
    double halfWidthHz;
    double noiseDb;
};

std::optional<Filter> filterFor(long long code)
{
    switch (code) {
    case 9:
        return Filter{10e3, -10};  // a tone's
    case 11:
        return Filter{100e3, 0};   // the noise filter
    case 15:
        return Filter{615e3, 8};   // a CDMA 2000 channel
    default:
        return std::nullopt;
    }
}

}  // namespace

double T530::qualityFault(const char* name) const
{
    const auto found = config_.omniloop.qualityFaults.find(name);
    return found == config_.omniloop.qualityFaults.end() ? 0.0 : found->second;
}

std::optional<double> T530::noiseAtAnalyzer()
{
    const TestSetSource& source = signalModel().source(1);
    if (!awgnOn_ || !source.on)
        return std::nullopt;
    const std::optional<SignalModel::Signal> signal = signalModel().sourceAtAnalyzer(1, now());
    if (!signal)
        return std::nullopt;
    // The noise source adds to the cell signal and takes the same path, without the IQ
    // modulator's step.
    const BenchTruth& truth = signalModel().truth();
    const double pathDb =
        signal->dbm - source.levelDbm - (source.iqModulation ? truth.iqStepDb(source.frequencyHz) : 0.0);
    return pathDb + awgnDbm_ + toDb(truth.awgnLevelFactor()) + qualityFault("AwgnLevel");
}

std::optional<T530::AtReceiver> T530::atReceiver(double expectedDbm)
{
    const std::optional<SignalModel::Signal> signal = signalModel().atAnalyzer(now());
    if (!signal)
        return std::nullopt;
    const std::optional<double> noise = noiseAtAnalyzer();
    const double total = noise ? toDb(toLinear(signal->dbm) + toLinear(*noise)) : signal->dbm;
    // The receiver's own noise stands below the expected power by its ratio where it is tuned.
    const double snrDb = signalModel().truth().receiverSnrDb(measurementFrequencyHz_);
    double noiseLinear = toLinear(expectedDbm - snrDb + qualityFault("Noise"));
    if (noise)
        noiseLinear += toLinear(*noise);
    return AtReceiver{total, signal->dbm, signal->frequencyHz, total - expectedDbm, signal->dbm - toDb(noiseLinear)};
}

// The channel power: the signal's power as the receiver measures it, within its range.
std::string T530::channelPowerMeasurement()
{
    takes(100);
    const std::optional<AtReceiver> at = atReceiver(digitalExpectedDbm_);
    if (!at || std::fabs(at->frequencyHz - measurementFrequencyHz_) > kTuningToleranceHz)
        return std::string("1,") + kNoReading;
    if (std::fabs(at->fromExpectedDb) > kChannelPowerRangeDb)
        return std::string("6,") + kNoReading;
    const double reading = at->dbm + signalModel().truth().receiverError(at->frequencyHz) + qualityFault("ChannelPower") +
                           signalModel().gaussian(0.005);
    return "0," + platform::formatFixed(reading, 3);
}

double T530::ddcGainDb() const
{
    const BenchTruth& truth = signalModel().truth();
    return truth.ddcGainDb(measurementFrequencyHz_) + (ddcFormat_ == "ON" ? truth.ddcModulatedFormatGainDb() : 0.0);
}

// The converter's functions: 1 the power in a filter at an intermediate frequency, in linear
// units of its expected power (field 8); 2 the estimated rho of the cell signal (field 3).
std::string T530::linkFunction(const Call& c)
{
    takes(20);
    const long long function = c.parameters.integer(0);
    const std::optional<AtReceiver> at = atReceiver(digitalExpectedDbm_);
    if (function == 2) {
        if (!at || operatingMode_ != "D2KT")
            return std::string("1,") + kNoReading + "," + kNoReading;
        const double clip = receiver::ClipDb(at->fromExpectedDb);
        const double evm =
            signalModel().truth().modulation(at->frequencyHz).evmPercent / 100.0 + receiver::kClipEvmPerDb * clip;
        const double rho = 1.0 - evm * evm - 1.0 / toLinear(at->snrDb) - qualityFault("EstimatedRho") +
                           signalModel().gaussian(0.0002);
        return "0," + platform::formatFixed(at->snrDb, 2) + "," + platform::formatFixed(std::min(rho, 1.0), 5);
    }
    if (function != 1)
        throw scpi::Error(-224, "Illegal parameter value");
    const std::optional<Filter> filter = filterFor(c.parameters.integer(2));
    const double centreHz = c.parameters.number(3);
    if (!filter)
        throw scpi::Error(-224, "Illegal parameter value");
    const double gainDb = ddcGainDb();
    // Everything is read against the expected power, through the converter's gain.
    const BenchTruth& truth = signalModel().truth();
    double noise = toLinear(-truth.receiverSnrDb(measurementFrequencyHz_) + qualityFault("Noise") + filter->noiseDb);
    if (const std::optional<double> added = noiseAtAnalyzer())
        noise += toLinear(*added - digitalExpectedDbm_ + filter->noiseDb);
    double signal = 0;
    if (at && signalModel().source(1).on) {
        const double intermediateHz = kIntermediateHz + at->frequencyHz - measurementFrequencyHz_;
        const bool modulated = signalModel().source(1).iqModulation;
        const double clip = receiver::ClipDb(at->fromExpectedDb);
        double dbm = at->signalDbm - digitalExpectedDbm_ - kClipLossPerDb * clip;
        if (modulated)
            dbm -= truth.formatFactorDb(at->frequencyHz) + qualityFault("FormatFactor") +
                   (ddcFormat_ == "ON" ? 0.0 : kCwFormatOnModulatedDb);
        // A tone filter passes little of a modulated signal; no filter passes what is outside it.
        if (modulated && filter->halfWidthHz < 100e3)
            dbm -= 30;
        if (std::fabs(intermediateHz - centreHz) <= filter->halfWidthHz)
            signal = toLinear(dbm);
    }
    const double reading = (signal + noise) * toLinear(gainDb) * (1.0 + signalModel().gaussian(0.003));
    std::string text = "0";
    for (std::size_t i = 0; i < 6; ++i)
        text += "," + c.parameters.field(i);
    return text + "," + number(reading);
}

std::string T530::cdmaWaveformQuality()
{
    takes(200);
    const std::optional<AtReceiver> at = atReceiver(digitalExpectedDbm_);
    const std::string none = std::string(",") + kNoReading;
    if (!at || operatingMode_ != "D2KT" || std::fabs(at->frequencyHz - measurementFrequencyHz_) > kTuningToleranceHz)
        return "1" + none + none + none + none + none + none + none;
    const BenchTruth::Modulation m = signalModel().truth().modulation(at->frequencyHz);
    const double clip = receiver::ClipDb(at->fromExpectedDb);
    const double evm = receiver::EvmWithNoise(m.evmPercent / 100.0 + receiver::kClipEvmPerDb * clip, at->snrDb);
    const double rho = 1.0 - evm * evm - qualityFault("WquRho");
    const double noise = signalModel().gaussian(1.0);
    const double frequencyError =
        m.frequencyErrorHz + qualityFault("FrequencyError") + receiver::kFrequencyErrorNoiseHz * noise;
    const double feedthrough = m.feedthroughDb + qualityFault("Feedthrough") + receiver::kCarrierLeakNoiseDb * noise;
    const double evmPercent = evm * 100.0;
    const double magnitudeError = evmPercent * receiver::kMagnitudeShareOfEvm + qualityFault("MagnitudeError");
    return "0," + platform::formatFixed(rho, 5) + "," + platform::formatFixed(frequencyError, 2) + ",0.012," +
           platform::formatFixed(feedthrough, 2) + "," +
           platform::formatFixed(evmPercent * receiver::kPhaseShareOfEvm, 3) + "," +
           platform::formatFixed(magnitudeError, 3) + "," + platform::formatFixed(evmPercent + qualityFault("Evm"), 3);
}

std::string T530::wcdmaWaveformQuality()
{
    takes(200);
    wwqResult_.clear();
    const std::optional<AtReceiver> at = atReceiver(fddExpectedDbm_);
    if (!at || operatingMode_ != "FDDT" || std::fabs(at->frequencyHz - measurementFrequencyHz_) > kTuningToleranceHz)
        return {};
    const BenchTruth::Modulation m = signalModel().truth().modulation(at->frequencyHz);
    const double clip = receiver::ClipDb(at->fromExpectedDb);
    const double modulationEvm = m.evmPercent / 100.0 + receiver::kWcdmaEvmExcess + receiver::kClipEvmPerDb * clip;
    const double evm = receiver::EvmWithNoise(modulationEvm, at->snrDb);
    const double noise = signalModel().gaussian(1.0);
    wwqResult_["INT"] = 1.0 - evm * evm - qualityFault("WcdmaIntegrity");
    wwqResult_["OOFF"] = m.originOffsetDb + qualityFault("WcdmaOriginOffset") + receiver::kCarrierLeakNoiseDb * noise;
    wwqResult_["EVM"] = evm * 100.0 + qualityFault("WcdmaEvm");
    return {};
}

void T530::defineDemodulationCommands()
{
    // The cell generator's added noise.
    define("CALL:AWGN:POWer[:AMPLitude]", 1, 1, [this](const Call& c) {
        awgnDbm_ = scpi::InRange(c.parameters.number(0, scpi::Unit::DbmPower), -140.0, 0.0);
    });
    define("CALL:AWGN:POWer:STATe", 1, 1, [this](const Call& c) { awgnOn_ = c.parameters.boolean(0); });
    defineInApplication(kWcdma, "RFANalyzer:MANual:POWer:FDD", 1, 1, [this](const Call& c) {
        fddExpectedDbm_ = scpi::InRange(c.parameters.number(0, scpi::Unit::DbmPower), -70.0, 37.0);
    });

    // The down-converter's calibration: its format and the table of its gain against the
    // expected power (field 2 the reference, field 10 the reference less the gain).
    define("PL13:STATes:DDC:CALibration:FORMat", 1, 1, [this](const Call& c) {
        const std::string format = c.parameters.word(0);
        if (format != "CW" && format != "ON" && format != "OFF")
            throw scpi::Error(-224, "Illegal parameter value");
        ddcFormat_ = format;
    });
    define("PL13:STATes:DDC:CALibration:TPT?", 0, 0, [this](const Call&) {
        const double gain = ddcGainDb();
        const double reference = 20.0;
        reply("0," + platform::formatFixed(reference, 4) + ",1.0000,0.0000,4000000,0,0,0,0," +
              platform::formatFixed(reference - gain, 4) + ",0,0");
    });
    define("PL13:LINK:HWI:FUNCtion?", 6, 6, [this](const Call& c) { reply(linkFunction(c)); });

    // The channel power measurement and its settings.
    defineMeasurementSetup("SETup:CPOWer");
    defineOnOffSetting("PL13:STATes:MEASure:CPOWer:CALibration:GFORmat");
    defineWordSetting("SETup:CPOWer:MSPeed", {"FAST", "NORM", "NORMAL"});
    defineInApplication(kCdma2000, "INITiate:CPOWer", 0, 0, [this](const Call&) { cpowResult_ = channelPowerMeasurement(); });
    defineInApplication(kCdma2000, "FETCh:CPOWer?", 0, 0, [this](const Call&) {
        if (!cpowResult_)
            throw scpi::Error(-230, "Data corrupt or stale");
        reply(*cpowResult_);
    });

    // CDMA 2000 waveform quality.
    defineMeasurementSetup("SETup:WQUality");
    defineWordSetting("PL13:STATes:MEASure:WQUality:TRIGger", {"MS80", "MS26", "IMM"});
    defineInApplication(kCdma2000, "INITiate:WQUality", 0, 0, [this](const Call&) { wquResult_ = cdmaWaveformQuality(); });
    defineInApplication(kCdma2000, "ABORt:WQUality", 0, 0, [this](const Call&) { wquResult_.reset(); });
    defineInApplication(kCdma2000, "FETCh:WQUality?", 0, 0, [this](const Call&) {
        if (!wquResult_)
            throw scpi::Error(-230, "Data corrupt or stale");
        reply(*wquResult_);
    });

    // WCDMA waveform quality.
    defineMeasurementSetup("SETup:WWQuality");
    defineWordSetting("SETup:WWQuality:TRIGger:SOURce", {"PROT", "PROTOCOL", "IMM", "IMMEDIATE"});
    defineInApplication(kWcdma, "INITiate:WWQuality", 0, 0, [this](const Call&) { wcdmaWaveformQuality(); });
    const auto wcdmaResult = [this](const char* key, int decimals) {
        return [this, key, decimals](const Call&) {
            const auto found = wwqResult_.find(key);
            reply(found == wwqResult_.end() ? std::string(kNoReading) : platform::formatFixed(found->second, decimals));
        };
    };
    defineInApplication(kWcdma, "FETCh:WWQuality:INTegrity?", 0, 0, wcdmaResult("INT", 4));
    defineInApplication(kWcdma, "FETCh:WWQuality:OOFFset[:AVERage]?", 0, 0, wcdmaResult("OOFF", 2));
    defineInApplication(kWcdma, "FETCh:WWQuality:EVM[:AVERage]?", 0, 0, wcdmaResult("EVM", 3));
}

}  // namespace sim
