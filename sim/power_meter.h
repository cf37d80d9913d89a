#pragma once

#include "sim/sim_instrument.h"

#include <optional>

namespace sim {

// The power meter with its sensor. A reading is what really reaches the sensor at the moment the
// measurement ends (the bench's signal model), through the sensor's errors, the cal factor of
// the frequency the meter was told, the settling after a level change and noise. With no signal
// in the sensor's range it shows its overrange mark.
class PowerMeter : public SimInstrument {
public:
    PowerMeter(InstrumentContext context, std::string identity, InstrumentTiming timing = {.latencyMs = 3});

    double frequencyHz() const { return frequencyHz_; }

    static constexpr const char* kSensorModel = "VS8482A";
    static constexpr const char* kSensorSerial = "MY41095512";

    // The reading the meter shows when there is nothing in range.
    static constexpr double kOverrange = 9.9e37;

protected:
    void reset() override;

private:
    // Starts a measurement now; returns when it ends.
    std::int64_t measure();
    void replyWithReading();

    struct Measurement {
        std::int64_t doneAtMs;
        std::optional<double> dbm;
    };

    double frequencyHz_ = 50e6;
    bool continuous_ = true;
    std::optional<Measurement> last_;
};

}  // namespace sim
