#pragma once

#include "sim/calibration_files.h"
#include "sim/sim_instrument.h"

#include <map>
#include <string>
#include <vector>

namespace sim {

// A test application installed in the test set's catalogue.
struct InstalledTestApplication {
    std::string model;     // with its letter suffix, e.g. "K3103B"
    std::string revision;  // e.g. "A.07.20"
    std::string name;      // e.g. "CDMA 2000 Mobile Test"
    // The active format of a multi-format application ("GSM", "IS-2000/IS-95/AMPS", "GSM_AMPS",
    // ...) and the name of the format it runs ("GPRS"); empty: the one its name implies.
    std::string format{};
    std::string formatName{};
};

// The format an application runs in: its own, or the one its name implies.
std::string ApplicationFormat(const InstalledTestApplication& application);

// Option 003's internal calibrations as the test set holds them.
struct OmniloopConfig {
    int iqCalResult = 0;         // what "cal:iq1?" and "cal:iq2?" answer (0: calibrated)
    bool dapCalibrated = true;   // the detector's own calibration is valid
    // Calibration files delivered empty (invalid until written whole), and files the test set
    // never accepts, as with a broken module (the IQ files "vect_out_iq_cal1" and the like too).
    std::vector<std::string> invalidCalFiles;
    std::vector<std::string> faultyCalFiles;
    // Faults of what the demodulating receiver and the waveform measurements report, by name
    // (kQualityFaultNames): "ChannelPower" (dB the channel power reads high), "FormatFactor" (dB
    // the down-converter's format factor is off), "EstimatedRho" (taken off the receiver's
    // estimated rho), "LevelFactor" (dB the cell generator puts out beyond its level factor),
    // "AwgnLevel" (the same for the noise source), "Noise" (dB the receiver's noise floor is
    // higher), and added to the waveform quality results: "WquRho", "FrequencyError" (Hz),
    // "Feedthrough" (dB), "MagnitudeError" (%), "Evm" (%), and for WCDMA "WcdmaIntegrity" (taken
    // off), "WcdmaOriginOffset" (dB), "WcdmaEvm" (%).
    std::map<std::string, double> qualityFaults;
};

inline constexpr const char* kQualityFaultNames[] = {
    "ChannelPower", "FormatFactor", "EstimatedRho", "LevelFactor", "AwgnLevel",      "Noise",          "WquRho",
    "FrequencyError", "Feedthrough", "MagnitudeError", "Evm",     "WcdmaIntegrity", "WcdmaOriginOffset", "WcdmaEvm"};

// What the test set's own burst measurements show of its sources, beyond what the signal model
// gives (levels, frequencies, routing): the quality of its modulators, and switches that spoil a
// measurement.
struct BurstQualityConfig {
    // An integrity indicator a measurement reports whatever it measures ("PFER", "PVT", "ETXP",
    // "EMAC" or "TXP"), as a broken analyzer would.
    std::map<std::string, int> integrityFaults;
    double flatnessFaultDb = 0;      // the bursts ripple this much more
    double evmFaultPercent = 0;      // the 8PSK modulation is this much worse
    double originOffsetFaultDb = 0;  // the carrier leaks through this much more
    double epskPowerFaultDb = 0;     // 8PSK bursts come out this much above their level
    // The protocol finds the second source's bursts only now and then (integrity 11); off, it
    // always finds them, for a run whose traffic does not depend on the seed.
    bool source2SyncLosses = true;
};

struct T530Config {
    std::string identity = "Vantor Instruments,T5300A,US44010123,A.10.60";
    std::string options = "002 RF Source 2,003 Omniloop";
    std::string rfInterfacePart = "5063061811";
    std::string rfInterfaceSerial = "US412300123456";
    int hardwareIndex = 9;
    int firmwareLevel = 9;
    std::vector<std::string> calibrationFiles;
    LevelLossContents levelLoss = LevelLossContents::Factory;
    BbgenDelayContents bbgenDelays = BbgenDelayContents::Reference;
    std::vector<InstalledTestApplication> testApplications;
    std::string activeTestApplication;  // model with suffix; must be installed
    std::int64_t rebootMs = 90000;
    std::int64_t storeMs = 4000;  // "pl13:cal:stor" until the data are non-volatile
    // Firmware that knows "pl13:cal:file:max:row?" and "pl13:cal:date?"; older firmware rejects
    // them, as it does any query it does not know.
    bool answersCalFileQueries = true;
    // The RFIO module's loopback switch test ("*tst?") and self calibration: how long each takes
    // and the code it answers (0 passes).
    std::int64_t selfCalMs = 25000;
    std::int64_t thermalNullMs = 30000;  // the thermal detector's null adjustment
    int selfTestResult = 0;
    int selfCalResult = 0;
    InstrumentTiming timing{.latencyMs = 5, .selfTestMs = 20000};
    OmniloopConfig omniloop{};
    BurstQualityConfig burstQuality{};
    std::int64_t iqCalMs = 120000;
    std::int64_t dapCalMs = 90000;
    std::int64_t channelPowerCalMs = 60000;
};

// The names by which the test applications of a family are known ("CDMA 2000 Mobile Test").
inline constexpr const char* kCdma2000 = "CDMA 2000";
inline constexpr const char* kWcdma = "WCDMA";

// The T530 test set: its identity and RF interface module, its two RF sources with their routing,
// attenuator and level correction (set into the bench's signal model), its calibration files with
// the "pl13:cal:" write dialogue and the store, the front panel memory, and the test application
// catalogue. Selecting an application and rebooting really changes the active one; a reboot, like
// a power cycle, brings back the stored calibration data and loses what was not stored.
class T530 : public SimInstrument {
public:
    T530(InstrumentContext context, T530Config config);

    const InstalledTestApplication& activeTestApplication() const;
    const T530Config& config() const { return config_; }
    const CalibrationFiles& calibrationFiles() const { return calibration_; }
    // Whether the user corrections (SYSTem:CORRection:STATe) are on, for the tests' checks.
    bool userCorrection() const { return userCorrection_; }
    int reboots() const { return reboots_; }
    bool source2Present() const;
    bool outOnlyPort() const { return config_.hardwareIndex > 8; }

    // The bench's hidden quality of each source's burst modulation, drawn from its seed: what a
    // test checks Burstwise's results against; the program can only measure it.
    struct SourceQuality {
        double frequencyErrorHz = 0;
        double rippleDb = 0;
        double evmPercent = 0;
        double originOffsetDb = 0;
        double reductionErrorDb = 0;  // of source 1's digital power reduction, per 10 dB
        double rmsPhaseErrorDeg = 0.45;
        double peakPhaseErrorDeg = 1.6;
    };
    // At the frequency of a band's channel: what is drawn for the source, moved by the bench's
    // variation over frequency.
    SourceQuality sourceQuality(int source, double frequencyHz) const;

    StateEntries saveState() const override;
    void loadState(const platform::IniFile::Section& section) override;

protected:
    void reset() override;
    void powerOn() override;
    std::string options() const override { return config_.options; }
    int selfTestResult() const override { return config_.selfTestResult; }

private:
    // What the analyzer and the receiver answer for a reading they could not make.
    static constexpr const char* kNoReading = "9.91E+37";
    // A tuned analyzer or receiver sees a signal only this close to its frequency, and tunes
    // only within this range.
    static constexpr double kTuningToleranceHz = 0.5e6;
    static constexpr double kLowestTuningHz = 10e6;
    static constexpr double kHighestTuningHz = 3e9;

    void defineIdentityCommands();
    void defineSourceCommands();
    // A command of one family of test applications ("CDMA 2000", "WCDMA"): with another one
    // active the test set does not know it, so nothing is measured in the wrong application.
    void defineInApplication(std::string_view family, std::string_view header, std::size_t minParameters,
                             std::size_t maxParameters, Handler handler);
    void defineCalibrationCommands();
    void defineApplicationCommands();
    void defineFrontPanelCommands();
    void defineReceiverCommands();
    void defineCallCommands();
    void defineOmniloopCommands();
    void defineInternalCalibrationCommands();
    void defineCellCommands();
    void defineBurstMeasurementCommands();
    void defineDemodulationCommands();
    // The down-converter's gain at the measurement frequency in its calibration format.
    double ddcGainDb() const;
    // Settings the bench keeps, so they can be asked, but that change nothing it models.
    void defineOnOffSetting(const std::string& header);
    void defineWordSetting(const std::string& header, std::vector<std::string> words);
    void defineWholeSetting(const std::string& header, long long lowest, long long highest);
    // The settings every measurement of the receiver takes ("SETup:DAPower:..."): continuous,
    // time-out, count and its special mode.
    void defineMeasurementSetup(const std::string& measurement);
    // The demodulating receiver (t530_demodulation.cpp): where the signal at the analyzer stands
    // against the power the analyzer expects, and what each of its measurements reads there.
    struct AtReceiver {
        double dbm;          // at the analyzer, noise included
        double signalDbm;    // the source's signal alone
        double frequencyHz;
        double fromExpectedDb;
        double snrDb;        // in the channel, after the added noise
    };
    std::optional<AtReceiver> atReceiver(double expectedDbm);
    double qualityFault(const char* name) const;
    std::string channelPowerMeasurement();
    std::string linkFunction(const Call& call);
    std::string cdmaWaveformQuality();
    std::string wcdmaWaveformQuality();
    // The added noise at the analyzer, in dBm, when the noise source is on and in the loopback.
    std::optional<double> noiseAtAnalyzer();
    // Starts one of the analyzer's burst measurements ("PFER", ...) on what reaches it now.
    void startBurstMeasurement(const std::string& name);
    std::map<std::string, std::string> burstResults(const std::string& name);
    // The level of the burst the analyzer measures from a source, in dBm at the analyzer.
    std::optional<double> measuredBurstDbm(int source);
    // The burst of the multislot frame the analyzer measures (1 or 2).
    int measuredBurst() const;
    // The digital average power detector's result of a measurement started now: its integrity
    // indicator and the power, as "fetch:dap?" answers.
    std::string dapMeasurement();
    std::string calibrationStatus(const std::string& file) const;
    // The test set's own power measurement of what arrives at RF IN/OUT: the integrity indicator
    // and the reading, as its "read:" queries answer.
    std::string powerReading(bool thermalPath);

    int sourceNumber(const Call& call) const;
    // Changes a setting of the source the command names, in the bench's signal model.
    void changeSource(const Call& call, const std::function<void(TestSetSource&)>& change);
    void changeSource(int number, const std::function<void(TestSetSource&)>& change);
    void finishStoreIfDue(std::int64_t atMs);

    T530Config config_;
    CalibrationFiles calibration_;
    std::size_t active_ = 0;
    std::size_t selected_ = 0;
    int reboots_ = 0;
    bool userCorrection_ = true;
    std::map<std::string, std::string> frontPanel_;
    std::string levelMode_[2] = {"NORM", "NORM"};
    // A source switched off by its service command stays off whatever the cell commands set,
    // until the service command or a reset switches it on again.
    bool serviceRfOff_[2] = {false, false};
    // A store under way: the data it takes and when it is non-volatile.
    std::optional<std::map<std::string, CalibrationFile>> storing_;
    std::int64_t storeDoneAtMs_ = 0;
    // The receiver: where it is tuned, what power it expects, and whether the thermal detector's
    // null was adjusted since the power came on.
    double analyzerFrequencyHz_ = 1e9;
    double expectedDbm_ = 0;
    bool thermalNulled_ = false;
    // Option 003 (the loopback and its detector) and the call processing settings its tests make.
    std::string operatingMode_ = "CW";
    double measurementFrequencyHz_ = 1e9;
    double cwExpectedDbm_ = 0;
    double digitalExpectedDbm_ = 0;
    std::optional<std::string> dapResult_;
    std::map<std::string, std::string> callSettings_;
    // The demodulating receiver's settings and results.
    std::string ddcFormat_ = "CW";
    double fddExpectedDbm_ = 0;
    double awgnDbm_ = -99;
    bool awgnOn_ = false;
    std::optional<std::string> cpowResult_;
    std::optional<std::string> wquResult_;
    std::map<std::string, double> wwqResult_;
    bool dapCalibrated_ = true;
    bool iqCalibrated_[2] = {true, true};
    // The cell of the burst measurements: the power reduction of each burst, which reduction each
    // burst uses, the analyzer's expected power and the burst it measures, the modulation.
    struct Cell {
        double reductionDb[2] = {0, 0};
        int burstReduction[2] = {0, 1};
        double expectedBurstDbm[2] = {0, 0};
        int measuredBurst = 1;
        bool mcsIsEpsk = false;
        bool formatAuto = true;
        bool burstEpsk[2] = {false, false};
    } cell_;
    struct BurstMeasurement {
        std::string name;
        std::int64_t doneAtMs = 0;
        bool reported = false;
        std::map<std::string, std::string> results;
    };
    std::vector<BurstMeasurement> burstMeasurements_;
    SourceQuality quality_[2];
};

}  // namespace sim
