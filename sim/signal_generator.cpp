/*
 * Turns SCPI commands for frequency, level and output state into three fields and passes all three
 * to the bench's shared signal model on every change. A setter stores its value and then calls
 * apply(), which stamps the change with the instrument's own time. Queries answer from the fields
 * alone.
 */
#include "sim/signal_generator.h"

#include "platform/text.h"

namespace sim {
namespace {

constexpr double kGeneratorLowestHz = 100e3;
constexpr double kGeneratorHighestHz = 4e9;
constexpr double kGeneratorLowestDbm = -136;
constexpr double kGeneratorHighestDbm = 13;

}  // namespace

SignalGenerator::SignalGenerator(InstrumentContext context, std::string identity, InstrumentTiming timing)
    : SimInstrument(context, std::move(identity), timing)
{
    // Shared by the CW and FIXed headers, so both spellings keep to the same limits.
    const auto setFrequency = [this](const Call& c) {
        frequencyHz_ = scpi::InRange(c.parameters.number(0, scpi::Unit::Hertz), kGeneratorLowestHz, kGeneratorHighestHz);
        takes(10);
        apply();
    };
    define("[SOURce]:FREQuency[:CW]", 1, 1, setFrequency);
    define("[SOURce]:FREQuency:FIXed", 1, 1, setFrequency);
    define("[SOURce]:FREQuency[:CW]?", 0, 0, [this](const Call&) { reply(platform::formatScientific(frequencyHz_, 11)); });
    define("[SOURce]:POWer[:LEVel][:IMMediate][:AMPLitude]", 1, 1, [this](const Call& c) {
        levelDbm_ = scpi::InRange(c.parameters.number(0, scpi::Unit::DbmPower), kGeneratorLowestDbm, kGeneratorHighestDbm);
        takes(5);
        apply();
    });
    define("[SOURce]:POWer[:LEVel][:IMMediate][:AMPLitude]?", 0, 0,
           [this](const Call&) { reply(platform::formatFixed(levelDbm_, 2)); });
    define("OUTPut[:STATe]", 1, 1, [this](const Call& c) {
        outputOn_ = c.parameters.boolean(0);
        apply();
    });
    define("OUTPut[:STATe]?", 0, 0, [this](const Call&) { reply(outputOn_ ? "1" : "0"); });
}

void SignalGenerator::reset()
{
    // Level -135 dBm is 1 dB above the lowest accepted. Without apply() the model would keep the
    // signal from before the reset.
    frequencyHz_ = 1e9;
    levelDbm_ = -135;
    outputOn_ = false;
    apply();
}

}  // namespace sim
