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

long long wholeInRange(long long value, long long low, long long high)
{
    if (value < low || value > high)
        throw scpi::Error(-222, "Data out of range");
    return value;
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
        if (mode != "CW" && mode != "D2KT" && mode != "EBPT" && mode != "EBT")
            throw scpi::Error(-224, "Illegal parameter value");
        operatingMode_ = mode;
    });
    define("CALL[:CELL]:RFGenerator:FREQuency", 1, 1, [this](const Call& c) {
        const double hertz = scpi::InRange(c.parameters.number(0, scpi::Unit::Hertz), kLowestTuningHz, kHighestTuningHz);
        changeSource(c, [hertz](TestSetSource& s) { s.frequencyHz = hertz; });  // the cell is source 1
        takes(10);
    });
    // The cell power: source 1's level, switched on; in CW mode the CW level is the same.
    const auto cellPower = [this](const Call& c) {
        const double dbm = scpi::InRange(c.parameters.number(0, scpi::Unit::DbmPower), -140.0, 10.0);
        changeSource(c, [dbm](TestSetSource& s) {
            s.levelDbm = dbm;
            s.on = true;
        });
        takes(5);
    };
    define("CALL[:CELL]:POWer[:AMPLitude]", 1, 1, cellPower);
    define("CALL[:CELL]:POWer:AMPLitude:CW", 1, 1, cellPower);
    // Settings the tests make that change nothing the bench models; kept so they can be asked.
    const auto setting = [this](const char* header, std::vector<std::string> words) {
        define(header, 1, 1, [this, header, words](const Call& c) {
            const std::string value = c.parameters.word(0);
            if (std::find(words.begin(), words.end(), value) == words.end())
                throw scpi::Error(-224, "Illegal parameter value");
            callSettings_[header] = value;
        });
    };
    const auto onOff = [this](const char* header) {
        define(header, 1, 1, [this, header](const Call& c) { callSettings_[header] = c.parameters.boolean(0) ? "1" : "0"; });
    };
    setting("CALL:CELL:RCONfig", {"F1R1", "F2R2", "F3R3", "F4R4", "F5R5"});
    for (const char* header : {"CALL:SCHannel:STATe", "CALL:SYNC:STATe", "CALL:PAGing:STATe", "CALL:FCHannel:STATe",
                               "CALL:CONTrol:DOWNlink:FREQuency:AUTO", "RFANalyzer:CONTrol:MEASurement:FREQuency:AUTO",
                               "RFANalyzer:CONTrol:UPLink:FREQuency:AUTO", "RFANalyzer:CONTrol:POWer:AUTO"})
        onOff(header);
    setting("PL13:STATes:CALL:CELL:MODulation:TYPE", {"IS95_REV", "IS2000"});
    setting("PL13:MEASure:ACCuracy", {"ALL", "NORMAL"});
    define("CALL:PILot:LEVel", 1, 1, [this](const Call& c) {
        callSettings_["CALL:PILot:LEVel"] = platform::formatFixed(scpi::InRange(c.parameters.number(0), -30.0, 0.0), 2);
    });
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
               l.sectionBDb = static_cast<double>(wholeInRange(c.parameters.integer(0), 0, 15));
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
    define("RFANalyzer:MANual:POWer:DIGital#", 1, 1, [this](const Call& c) {
        if (c.suffix(0) != 2000)
            throw scpi::Error(-114, "Header suffix out of range");
        digitalExpectedDbm_ = scpi::InRange(c.parameters.number(0, scpi::Unit::DbmPower), -70.0, 37.0);
    });

    // The detector's settings; the bench's detector reads the same with any of them.
    define("SETup:DAPower:CONTinuous", 1, 1, [this](const Call& c) {
        callSettings_["SETup:DAPower:CONTinuous"] = c.parameters.boolean(0) ? "1" : "0";
    });
    define("SETup:DAPower:TIMeout:STATe", 1, 1, [this](const Call& c) {
        callSettings_["SETup:DAPower:TIMeout:STATe"] = c.parameters.boolean(0) ? "1" : "0";
    });
    define("SETup:DAPower:TIMeout[:TIME]", 1, 1, [this](const Call& c) {
        callSettings_["SETup:DAPower:TIMeout:TIME"] = platform::formatFixed(scpi::InRange(c.parameters.number(0), 0.1, 1000.0), 1);
    });
    define("SETup:DAPower:COUNt:STATe", 1, 1, [this](const Call& c) {
        callSettings_["SETup:DAPower:COUNt:STATe"] = c.parameters.boolean(0) ? "1" : "0";
    });
    define("SETup:DAPower:COUNt:NUMBer", 1, 1, [this](const Call& c) {
        callSettings_["SETup:DAPower:COUNt:NUMBer"] = std::to_string(wholeInRange(c.parameters.integer(0), 1, 999));
    });
    define("SETup:DAPower:SPECial", 1, 1, [this](const Call& c) {
        callSettings_["SETup:DAPower:SPECial"] = std::to_string(wholeInRange(c.parameters.integer(0), 0, 999));
    });
    define("INITiate:DAPower", 0, 0, [this](const Call&) { dapResult_ = dapMeasurement(); });
    define("FETCh:DAPower?", 0, 0, [this](const Call&) {
        if (!dapResult_)
            throw scpi::Error(-230, "Data corrupt or stale");
        reply(*dapResult_);
    });
}

std::string T530::dapMeasurement()
{
    takes(100);
    const std::optional<SignalModel::Signal> input = signalModel().atAnalyzer(now());
    if (!input || std::fabs(input->frequencyHz - measurementFrequencyHz_) > kTuningToleranceHz)
        return std::string("1,") + kNoReading;  // nothing in the measurement channel
    const double expected = operatingMode_ == "CW" ? cwExpectedDbm_ : digitalExpectedDbm_;
    const double fromExpected = input->dbm - expected;
    if (std::fabs(fromExpected) > kDetectorRangeDb)
        return std::string("6,") + kNoReading;
    double reading = input->dbm + signalModel().truth().receiverError(input->frequencyHz) + detectorError(fromExpected);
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
