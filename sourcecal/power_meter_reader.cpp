/*
 * Takes one reading from the power meter by commands and queries over GPIB. Read configures the
 * meter and calls measure for each attempt, which starts a measurement, has WaitMeterReady poll
 * until it is done and then fetches the reply. A reading that shows overrange is taken again, and
 * with a tolerance other than 0 further readings follow until two agree. An empty optional from
 * measure ends Read at once.
 */
#include "sourcecal/power_meter_reader.h"

#include "platform/text.h"

#include <cmath>

namespace sourcecal {
namespace {

using instrument::kPowerMeter;

}  // namespace

PowerMeterReader::PowerMeterReader(instrument::clsGPIB& gpib, platform::Clock& clock, platform::Prompter& prompter)
    : gpib_(gpib), clock_(clock), prompter_(prompter)
{
}

bool PowerMeterReader::WaitMeterReady()
{
    // The status is cleared before "*opc" asks for the end of the measurement to be flagged, so a
    // flag left from earlier is not taken for this one.
    gpib_.cmd(kPowerMeter, "*CLS");
    gpib_.cmd(kPowerMeter, "*opc");
    const std::int64_t start = clock_.nowMs();
    for (;;) {
        clock_.waitMs(250);
        const std::string reply = gpib_.Query(kPowerMeter, "*opc?");
        if (gpib_.LastCallFailed())
            return false;
        const std::optional<double> done = platform::parseDecimal(reply);
        if (done && std::llround(*done) != 0)
            return true;
        // The limit is tested after a reply, so the meter is asked at least once, and the wait can
        // exceed the limit by the time of one poll.
        if (clock_.nowMs() - start >= kMeterReadyLimitMs) {
            prompter_.tell("Notification", "The power meter did not finish its measurement within " +
                                               std::to_string(kMeterReadyLimitMs / 1000) +
                                               " seconds (it kept answering \"*opc?\" with \"" + reply +
                                               "\"). Check the power meter; the run is stopped.");
            return false;
        }
    }
}

std::optional<double> PowerMeterReader::value(const std::string& reply)
{
    const std::optional<double> number = platform::parseDecimal(reply);
    if (!number)
        prompter_.tell("Notification", "The power meter answered \"" + reply + "\", which is no reading.");
    return number;
}

std::optional<std::string> PowerMeterReader::measure(const char* fetch)
{
    gpib_.cmd(kPowerMeter, "init1:imm");
    if (!WaitMeterReady())
        return std::nullopt;
    const std::string reply = gpib_.Query(kPowerMeter, fetch);
    // value() has told the user about a reply that is no number. Since only parsed replies are
    // returned, Read may dereference parseDecimal of a reading without testing it.
    if (reply.empty() || !value(reply))
        return std::nullopt;
    return reply;
}

std::optional<std::string> PowerMeterReader::Read(int tolerance, int maxTries)
{
    gpib_.cmd(kPowerMeter, "conf1");
    std::optional<std::string> reading;
    for (int failed = 0;;) {
        reading = measure("fetc?");
        if (!reading)
            return std::nullopt;
        if (*platform::parseDecimal(*reading) < kOverrange)
            break;
        // The reply is dropped; the query takes the oldest entry out of the meter's error queue
        // before the next try.
        gpib_.Query(kPowerMeter, "syst:err?");
        if (++failed == kOverrangeTries) {
            prompter_.tell("Notification", "Encountered an error while making a reading with the power meter"
                                           ". The error is 'Instrument Timeout'.");
            break;
        }
    }
    if (tolerance == 0)
        return reading;

    // The settling check: readings half a second apart until two agree within the tolerance.
    double previous = std::nearbyint(*platform::parseDecimal(*reading));
    for (int tries = 1;; ++tries) {
        clock_.waitMs(500);
        reading = measure("fetc1?");
        if (!reading)
            return std::nullopt;
        const double now = *platform::parseDecimal(*reading);
        // The earlier reading is rounded to a whole number, the new one is not. With a tolerance
        // of 1, 10.4 is kept as 10: a following 10.9 differs by 0.9 and is stable, 11.2 differs by
        // 1.2 and is not.
        const bool stable = std::fabs(now - previous) <= std::abs(tolerance);
        previous = std::nearbyint(now);
        if (stable)
            return reading;
        if (tries >= kSettlingTriesLimit) {
            prompter_.tell("Notification", "The power meter's reading did not settle in " +
                                               std::to_string(kSettlingTriesLimit) +
                                               " tries. Check the test setup; the run is stopped.");
            return std::nullopt;
        }
        // This only informs the user and the loop goes on: with maxTries 5 it appears after tries
        // 5 to 9, and the tenth unsettled try ends the reading above.
        if (tries >= maxTries)
            prompter_.tell("Notification",
                           "Unable to get a stable reading from the Power Meter after5 tries. Please Check test setup.");
    }
}

}  // namespace sourcecal
