// Option 003 (Omniloop) of the T530: the latches that send RF source 1 into the loopback path to
// the test set's own analyzer, the digital average power detector that measures what arrives
// there, the call processing settings the Option 003 tests make, and the test set's internal
// calibrations (IQ modulators, detector, channel power) with the status of their data.
#include "platform/text.h"
#include "sim/t530.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

// The detector reads a signal within this much of its expected power; beyond, it is over or
// under its range.
constexpr double kDetectorRangeDb = 15.0;
// Within this much of the expected power the detector is linear; beyond, its error grows with
// the square of the distance, which is why a level is set from the path-loss factor first.
constexpr double kDetectorLinearDb = 1.0;
constexpr double kDetectorCurvaturePerDb2 = 0.05;

bool isIqFile(const std::string& name, int* source)
{
    for (int number : {1, 2}) {
        const std::string n = std::to_string(number);
        if (name == "vect_out_iq_cal" + n || name == "vect_out_vblo_cal" + n) {
            *source = number;
            return true;
        }
    }
    return false;
}

double detectorError(double fromExpectedDb)
{
    const double beyond = std::max(0.0, std::fabs(fromExpectedDb) - kDetectorLinearDb);
    return kDetectorCurvaturePerDb2 * beyond * beyond;
}

}  // namespace

void T530::defineCallCommands()
{
    define("CALL[:CELL]:OPERating:MODE", 1, 1, [this](const Call& c) {
        const std::string mode = c.parameters.word(0);
        if (mode != "CW" && mode != "D2KT" && mode != "EBPT" && mode != "EBT" && mode != "FDDT")
            throw scpi::Error(-224, "Illegal parameter value");
        // The cell's formats come with their applications: a CDMA 2000 cell needs a CDMA 2000
        // application, a WCDMA one a WCDMA application (a fast-switch application has both).
        const std::string& running = activeTestApplication().name;
        const bool both = running.find("Fast Switch") != std::string::npos;
        if ((mode == "D2KT" && running.find("CDMA 2000") == std::string::npos && !both) ||
            (mode == "FDDT" && running.find("WCDMA") == std::string::npos && !both))
            throw scpi::Error(-221, "Settings conflict");
        operatingMode_ = mode;
    });
    define("CALL[:CELL]:RFGenerator:FREQuency", 1, 1, [this](const Call& c) {
        const double hertz = scpi::InRange(c.parameters.number(0, scpi::Unit::Hertz), kLowestTuningHz, kHighestTuningHz);
        changeSource(c, [hertz](TestSetSource& s) { s.frequencyHz = hertz; });  // the cell is source 1
        takes(10);
    });
    // The cell power: source 1's level, switched on unless its service command switched it off;
    // in CW mode the CW level is the same.
    const auto cellPower = [this](const Call& c) {
        const double dbm = scpi::InRange(c.parameters.number(0, scpi::Unit::DbmPower), -140.0, 10.0);
        const bool on = !serviceRfOff_[0];
        changeSource(1, [dbm, on](TestSetSource& s) {
            s.levelDbm = dbm;
            s.on = on;
        });
        takes(5);
    };
    define("CALL[:CELL]:POWer[:AMPLitude]", 1, 1, cellPower);
    // The CW level and the CDMA 2000 cell's level of the level accuracy test.
    define("CALL[:CELL]:POWer:AMPLitude:CW", 1, 1, [this, cellPower](const Call& c) {
        cellPower(c);
        changeSource(c, [](TestSetSource& s) { s.iqModulation = false; });
    });
    define("CALL[:CELL]:POWer:AMPLitude:DIGital#", 1, 1, [this](const Call& c) {
        if (c.suffix(0) != 2000)
            throw scpi::Error(-114, "Header suffix out of range");
        const double dbm = scpi::InRange(c.parameters.number(0, scpi::Unit::DbmPower), -140.0, 10.0);
        const BenchTruth& truth = signalModel().truth();
        const double factorDb = 10 * std::log10(truth.cellLevelFactor()) + qualityFault("LevelFactor");
        // The cell generator sets its level for the modulated signal: the IQ modulator's step
        // is taken out, and what is left is its level factor.
        const bool on = !serviceRfOff_[0];
        changeSource(1, [dbm, factorDb, on, &truth](TestSetSource& s) {  // the cell is source 1
            s.levelDbm = dbm + factorDb - truth.iqStepDb(s.frequencyHz);
            s.iqModulation = true;
            s.on = on;
        });
        takes(5);
    });
    defineWordSetting("CALL:CELL:RCONfig", {"F1R1", "F2R2", "F3R3", "F4R4", "F5R5"});
    for (const char* header : {"CALL:SCHannel:STATe", "CALL:SYNC:STATe", "CALL:PAGing:STATe", "CALL:FCHannel:STATe",
                               "CALL:QPCH:STATe", "CALL:PILot:STATe", "CALL:POWer:STATe",
                               "CALL[:CELL]:CONTrol:DOWNlink:FREQuency:AUTO", "RFANalyzer:CONTrol:MEASurement:FREQuency:AUTO",
                               "RFANalyzer:CONTrol:UPLink:FREQuency:AUTO", "RFANalyzer:CONTrol:POWer:AUTO"})
        defineOnOffSetting(header);
    defineWordSetting("PL13:STATes:CALL:CELL:MODulation:TYPE", {"IS95_REV", "IS2000", "IS2K_REV"});
    defineWordSetting("PL13:MEASure:ACCuracy", {"ALL", "NORMAL"});
    defineWordSetting("PL13:STATes:CALL:LOOP:MODe", {"RFL", "NORM", "NORMAL"});
    // The code channels' levels against the cell power, in dB.
    for (const char* header : {"CALL:PILot:LEVel", "CALL:SYNC:LEVel", "CALL:PAGing:LEVel", "CALL:FCHannel:LEVel"}) {
        define(header, 1, 1, [this, header](const Call& c) {
            callSettings_[header] =
                platform::formatFixed(scpi::InRange(c.parameters.number(0, scpi::Unit::Decibel), -30.0, 0.0), 2);
        });
    }
    defineWholeSetting("CALL[:CELL]:PNOFfset", 0, 511);
}

void T530::defineOnOffSetting(const std::string& header)
{
    define(header, 1, 1, [this, header](const Call& c) { callSettings_[header] = c.parameters.boolean(0) ? "1" : "0"; });
}

void T530::defineWordSetting(const std::string& header, std::vector<std::string> words)
{
    define(header, 1, 1, [this, header, words = std::move(words)](const Call& c) {
        const std::string value = c.parameters.word(0);
        if (std::find(words.begin(), words.end(), value) == words.end())
            throw scpi::Error(-224, "Illegal parameter value");
        callSettings_[header] = value;
    });
}

void T530::defineWholeSetting(const std::string& header, long long lowest, long long highest)
{
    define(header, 1, 1, [this, header, lowest, highest](const Call& c) {
        callSettings_[header] = std::to_string(scpi::WholeInRange(c.parameters.integer(0), lowest, highest));
    });
}

void T530::defineMeasurementSetup(const std::string& measurement)
{
    for (const char* node : {":CONTinuous", ":TIMeout:STATe", ":COUNt:STATe"})
        defineOnOffSetting(measurement + node);
    define(measurement + ":TIMeout[:TIME]", 1, 1, [this, measurement](const Call& c) {
        callSettings_[measurement + ":TIMeout:TIME"] =
            platform::formatFixed(scpi::InRange(c.parameters.number(0), 0.1, 1000.0), 1);
    });
    defineWholeSetting(measurement + ":COUNt:NUMBer", 1, 999);
    defineWholeSetting(measurement + ":SPECial", 0, 999);
}

void T530::defineOmniloopCommands()
{
    const auto latch = [this](const std::function<void(LoopbackLatches&, const Call&)>& change) {
        return [this, change](const Call& c) {
            LoopbackLatches latches = signalModel().loopbackLatches();
            change(latches, c);
            signalModel().setLoopbackLatches(latches, now());
        };
    };
    define("PL13:LATCh:RFINT:LOOPback", 1, 1,
           latch([](LoopbackLatches& l, const Call& c) { l.loopback = c.parameters.boolean(0); }));
    define("PL13:LATCh:RFINT:PATH:SOURce#", 1, 1, latch([](LoopbackLatches& l, const Call& c) {
               if (c.suffix(0) != 1 && c.suffix(0) != 2)
                   throw scpi::Error(-114, "Header suffix out of range");
               (c.suffix(0) == 1 ? l.source1Path : l.source2Path) = c.parameters.boolean(0);
           }));
    // Section B of attenuator 1 in source 1's path to RF IN/OUT, in dB steps.
    define("PL13:LATCh:ATTen#:SEC_B", 1, 1, latch([](LoopbackLatches& l, const Call& c) {
               if (c.suffix(0) != 1)
                   throw scpi::Error(-114, "Header suffix out of range");
               l.sectionBDb = static_cast<double>(scpi::WholeInRange(c.parameters.integer(0), 0, 15));
           }));

    define("RFANalyzer:MANual:MEASurement:FREQuency", 1, 1, [this](const Call& c) {
        measurementFrequencyHz_ = scpi::InRange(c.parameters.number(0, scpi::Unit::Hertz), kLowestTuningHz, kHighestTuningHz);
    });
    define("RFANalyzer:MANual:UPLink:FREQuency", 1, 1, [this](const Call& c) {
        callSettings_["RFANalyzer:MANual:UPLink:FREQuency"] =
            platform::formatScientific(scpi::InRange(c.parameters.number(0, scpi::Unit::Hertz), kLowestTuningHz, kHighestTuningHz), 8);
    });
    define("RFANalyzer:CW:EXPected:POWer", 1, 1, [this](const Call& c) {
        cwExpectedDbm_ = scpi::InRange(c.parameters.number(0, scpi::Unit::DbmPower), -70.0, 37.0);
    });
    defineInApplication(kCdma2000, "RFANalyzer:MANual:POWer:DIGital#", 1, 1, [this](const Call& c) {
        if (c.suffix(0) != 2000)
            throw scpi::Error(-114, "Header suffix out of range");
        digitalExpectedDbm_ = scpi::InRange(c.parameters.number(0, scpi::Unit::DbmPower), -70.0, 37.0);
    });

    // The detector's settings; the bench's detector reads the same with any of them.
    defineMeasurementSetup("SETup:DAPower");
    defineInApplication(kCdma2000, "INITiate:DAPower", 0, 0, [this](const Call&) { dapResult_ = dapMeasurement(); });
    defineInApplication(kCdma2000, "FETCh:DAPower?", 0, 0, [this](const Call&) {
        if (!dapResult_)
            throw scpi::Error(-230, "Data corrupt or stale");
        reply(*dapResult_);
    });
}

std::string T530::dapMeasurement()
{
    takes(100);
    const double expected = operatingMode_ == "CW" ? cwExpectedDbm_ : digitalExpectedDbm_;
    // The cell generator's added noise is part of the power the detector reads.
    const std::optional<AtReceiver> input = atReceiver(expected);
    if (!input || std::fabs(input->frequencyHz - measurementFrequencyHz_) > kTuningToleranceHz)
        return std::string("1,") + kNoReading;  // nothing in the measurement channel
    if (std::fabs(input->fromExpectedDb) > kDetectorRangeDb)
        return std::string("6,") + kNoReading;
    double reading = input->dbm + signalModel().truth().receiverError(input->frequencyHz) +
                     detectorError(input->fromExpectedDb);
    if (signalModel().source(1).iqModulation) {
        reading += signalModel().truth().detectorFaultDb;
        if (!dapCalibrated_)
            reading += signalModel().truth().dapCalibrationErrorDb();
    }
    reading += signalModel().gaussian(0.004);
    return "0," + platform::formatFixed(reading, 3);
}

std::string T530::calibrationStatus(const std::string& asked) const
{
    // The status query takes a file name in any case.
    std::string file = asked;
    for (const std::string& name : calibration_.catalogue()) {
        if (platform::equalsIgnoreCase(name, asked))
            file = name;
    }
    const std::vector<std::string>& faulty = config_.omniloop.faultyCalFiles;
    if (std::find(faulty.begin(), faulty.end(), file) != faulty.end())
        return "INVALID_DATA";
    int source = 0;
    if (isIqFile(file, &source)) {
        if (source == 2 && !source2Present())
            throw scpi::Error(-241, "Hardware missing");
        return iqCalibrated_[source - 1] ? "VALID_DATA" : "INVALID_DATA";
    }
    if (!calibration_.has(file))
        throw scpi::Error(-224, "Illegal parameter value");
    return calibration_.active(file).valid ? "VALID_DATA" : "INVALID_DATA";
}

void T530::defineInternalCalibrationCommands()
{
    define("CALibration:IQ#?", 0, 0, [this](const Call& c) {
        const int source = c.suffix(0);
        if (source < 1 || source > 2)
            throw scpi::Error(-114, "Header suffix out of range");
        if (source == 2 && !source2Present())
            throw scpi::Error(-241, "Hardware missing");
        takes(config_.iqCalMs);
        iqCalibrated_[source - 1] = config_.omniloop.iqCalResult == 0;
        stateChanged();
        reply("+" + std::to_string(config_.omniloop.iqCalResult));
    });
    define("CALibration:DAPower?", 0, 0, [this](const Call&) {
        takes(config_.dapCalMs);
        dapCalibrated_ = true;
        stateChanged();
        reply("+0");
    });
    define("CALibration:CPOWer?", 0, 0, [this](const Call&) {
        takes(config_.channelPowerCalMs);
        reply("+0");
    });
    define("PL13:CALibration:DATA:STATus?", 1, 1,
           [this](const Call& c) { reply(calibrationStatus(c.parameters.string(0))); });
}

}  // namespace sim
