// The T530's own power measurement: what its receiver reads of the signal that arrives at the
// RF IN/OUT port (in the power meter verification, the generator's splitter arm), through the
// receiver's residual error and, on the thermal detector's paths, the detector's null offset
// until it is adjusted.
#include "platform/text.h"
#include "sim/t530.h"

#include <cmath>

namespace sim {
namespace {

// A reading is trusted only when the power is this close to what the receiver was told to expect.
constexpr double kExpectedRangeDb = 10.0;
// The thermal detector's null error as a voltage, per dB of power error.
constexpr double kNullVoltsPerDb = 0.01;

}  // namespace

std::string ApplicationFormat(const InstalledTestApplication& application)
{
    if (!application.format.empty())
        return application.format;
    const std::string& name = application.name;
    if (name.find("1xEV") != std::string::npos)
        return "IS-856";
    if (name.find("WCDMA") != std::string::npos)
        return "WCDMA";
    if (name.find("CDMA") != std::string::npos)
        return "IS-2000/IS-95/AMPS";
    if (name.find("GPRS") != std::string::npos)
        return "GPRS";
    if (name.find("AMPS") != std::string::npos)
        return "AMPS";
    return "GSM";
}

std::string T530::powerReading(bool thermalPath)
{
    takes(thermalPath ? 200 : 50);
    const std::optional<SignalModel::Signal> input = signalModel().atTestSetInput();
    if (!input || std::fabs(input->frequencyHz - analyzerFrequencyHz_) > kTuningToleranceHz)
        return std::string("1,") + kNoReading;  // nothing in the receiver's channel
    if (std::fabs(input->dbm - expectedDbm_) > kExpectedRangeDb)
        return std::string("6,") + kNoReading;  // over or under the range it was set for
    double reading = input->dbm + signalModel().truth().receiverError(input->frequencyHz);
    if (thermalPath && !thermalNulled_)
        reading += signalModel().truth().thermalNullOffsetDb();
    reading += signalModel().gaussian(thermalPath ? 0.003 : 0.006);
    return "0," + platform::formatFixed(reading, 3);
}

void T530::defineReceiverCommands()
{
    define("RFANalyzer:MANual:FREQuency", 1, 1, [this](const Call& c) {
        analyzerFrequencyHz_ = scpi::InRange(c.parameters.number(0, scpi::Unit::Hertz), kLowestTuningHz,
                                             kHighestTuningHz);
    });
    define("RFANalyzer:MANual:FREQuency?", 0, 0,
           [this](const Call&) { reply(platform::formatScientific(analyzerFrequencyHz_, 8)); });
    define("RFANalyzer:EXPected:POWer", 1, 1, [this](const Call& c) {
        expectedDbm_ = scpi::InRange(c.parameters.number(0, scpi::Unit::DbmPower), -70.0, 37.0);
    });
    define("READ:TXPower?", 0, 0, [this](const Call&) { reply(powerReading(false)); });
    define("READ:WTPower?", 0, 0, [this](const Call&) { reply(powerReading(false)); });
    define("READ:DAPower?", 0, 0, [this](const Call&) { reply(powerReading(true)); });
    define("READ:ATXPower?", 0, 0, [this](const Call&) { reply(powerReading(true)); });
    // The null error of the thermal detector as a DC voltage on the RF interface's test point.
    define("PL13:STATes:IVOLtage:VOLTage:AUTO?", 2, 2, [this](const Call& c) {
        if (!platform::equalsIgnoreCase(c.parameters.word(0), "RFI_NULL_ERR") ||
            !platform::equalsIgnoreCase(c.parameters.word(1), "DC"))
            throw scpi::Error(-224, "Illegal parameter value");
        takes(100);
        const double offset = thermalNulled_ ? 0.0 : signalModel().truth().thermalNullOffsetDb();
        reply(platform::formatFixed(offset * kNullVoltsPerDb + signalModel().gaussian(0.0002), 5) + ",0");
    });
    define("SYSTem:INSTrument:THERmal:POWer:NULL:ADJust?", 0, 0, [this](const Call&) {
        takes(config_.thermalNullMs);
        thermalNulled_ = true;
        reply("+0");
    });
}

}  // namespace sim
