#pragma once

#include "instrument/gpib.h"
#include "platform/clock.h"
#include "platform/prompter.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sourcecal {

// Reads the power meter as the calibration run does: a fresh measurement waited for, up to five
// tries while the meter shows its overrange mark, and, when asked, repeated readings until two
// follow each other within a tolerance.
class PowerMeterReader {
public:
    PowerMeterReader(instrument::clsGPIB& gpib, platform::Clock& clock, platform::Prompter& prompter);

    // The reading as the meter sent it; nothing when the meter stopped answering or answered
    // something that is no reading (the user has been told).
    std::optional<std::string> Read(int tolerance, int maxTries);

    // The meter's mark for a reading out of range.
    static constexpr double kOverrange = 1e30;
    static constexpr int kOverrangeTries = 5;
    // A meter takes well under a second for a measurement: one that still says it is busy after
    // this long is given up on, as is a reading that has not settled after this many tries.
    static constexpr std::int64_t kMeterReadyLimitMs = 30000;
    static constexpr int kSettlingTriesLimit = 10;

private:
    // False when the meter stopped answering or did not finish in time (the user has been told).
    bool WaitMeterReady();
    std::optional<std::string> measure(const char* fetch);
    std::optional<double> value(const std::string& reply);

    instrument::clsGPIB& gpib_;
    platform::Clock& clock_;
    platform::Prompter& prompter_;
};

}  // namespace sourcecal
