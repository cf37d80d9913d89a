#include "sim/power_meter.h"

#include "platform/text.h"

namespace sim {
namespace {

constexpr double kMeterLowestHz = 1e3;
constexpr double kMeterHighestHz = 110e9;

// A measurement averages longer the weaker the signal, as the sensor settles slower: both follow
// the range of the power the sensor is settling to, so a reading taken right after a change
// averages as long as the settled one would.
std::int64_t measurementMs(const std::optional<SignalModel::Signal>& signal)
{
    if (!signal || signal->dbm <= -60)
        return 500;
    return signal->dbm <= -40 ? 200 : 50;
}

}  // namespace

PowerMeter::PowerMeter(InstrumentContext context, std::string identity, InstrumentTiming timing)
    : SimInstrument(context, std::move(identity), timing)
{
    define("[SENSe#]:FREQuency[:CW]", 1, 1, [this](const Call& c) {
        frequencyHz_ = scpi::InRange(c.parameters.number(0, scpi::Unit::Hertz), kMeterLowestHz, kMeterHighestHz);
    });
    define("[SENSe#]:FREQuency[:CW]?", 0, 0,
           [this](const Call&) { reply(platform::formatScientific(frequencyHz_, 8)); });
    define("CONFigure#[:SCALar][:POWer:AC]", 0, 3, [this](const Call&) {
        continuous_ = false;
        last_.reset();
    });
    define("INITiate#[:IMMediate]", 0, 0, [this](const Call&) { measure(); });
    define("INITiate#:CONTinuous", 1, 1, [this](const Call& c) { continuous_ = c.parameters.boolean(0); });
    define("INITiate#:CONTinuous?", 0, 0, [this](const Call&) { reply(continuous_ ? "1" : "0"); });
    // A trigger measures at once, whether the meter was waiting for one or running freely.
    define("TRIGger#[:IMMediate]", 0, 0, [this](const Call&) { measure(); });
    define("ABORt#", 0, 0, [this](const Call&) { last_.reset(); });
    define("FETCh#[:SCALar][:POWer:AC]?", 0, 0, [this](const Call&) {
        // Running freely, the meter hands over the measurement under way or starts the next.
        if (continuous_ && (!last_ || last_->doneAtMs <= now()))
            measure();
        if (!last_)
            throw scpi::Error(-230, "Data corrupt or stale");
        replyWithReading();
    });
    // A meter measuring freely ignores the initiate a read asks for, and gives no reply.
    define("READ#[:SCALar][:POWer:AC]?", 0, 0, [this](const Call&) {
        if (continuous_)
            throw scpi::Error(-213, "Init ignored");
        measure();
        replyWithReading();
    });
    define("MEASure#[:SCALar][:POWer:AC]?", 0, 3, [this](const Call&) {
        continuous_ = false;
        measure();
        replyWithReading();
    });
    // The sensor's model and serial number, as its own memory holds them.
    define("SERVice:SENSor#:TYPE?", 0, 0, [this](const Call&) { reply(std::string("\"") + kSensorModel + "\""); });
    define("SERVice:SENSor#:SNUMber?", 0, 0, [this](const Call&) { reply(std::string("\"") + kSensorSerial + "\""); });
    // Zeroing takes the sensor's offset away.
    define("CALibration#:ZERO:AUTO", 1, 1, [this](const Call& c) {
        const std::string mode = c.parameters.word(0);
        if (mode != "ONCE" && mode != "OFF")
            throw scpi::Error(-224, "Illegal parameter value");
        if (mode == "ONCE") {
            takes(10000);
            signalModel().truth().sensorZeroOffsetMw = 0;
        }
    });
}

void PowerMeter::reset()
{
    frequencyHz_ = 50e6;
    continuous_ = true;
    last_.reset();
}

std::int64_t PowerMeter::measure()
{
    const std::int64_t doneAt = startOperation(measurementMs(signalModel().steadyAtSensor(now())));
    last_ = Measurement{doneAt, signalModel().sensorReading(doneAt, frequencyHz_)};
    return doneAt;
}

void PowerMeter::replyWithReading()
{
    replyAt(platform::formatScientific(last_->dbm.value_or(kOverrange), 8), last_->doneAtMs);
}

}  // namespace sim
