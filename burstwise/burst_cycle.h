#pragma once

#include "burstwise/visa_session.h"

#include <optional>
#include <string>
#include <vector>

namespace burstwise {

// One start, completion poll and fetch of the T530's measurements, with its settings before and
// its switch-off after, all one error chain.
struct BurstCycle {
    std::vector<std::string> settings;
    std::string start;     // "INIT:PFER:ON"
    std::string doneName;  // what "INIT:DONE?" answers when it has ended: "PFER"
    std::string stop;      // "INIT:PFER:OFF"
    std::vector<std::string> fetches;  // the last one is the integrity
    // The second source's bursts are found only now and then: an integrity of 11 there runs the
    // start, poll and fetch again, up to this many runs in all.
    int runsOnSyncLoss = 1;
};

inline constexpr int kSyncNotFound = 11;

// A measurement integrity indicator (0 normal); nothing for a reply that is no reading or no
// indicator at all (beyond any integer).
std::optional<int> IntegrityValue(const std::string& reply);

// Runs the cycle. `results` gets the replies of the last run's fetches that succeeded, in order.
// True when an error occurred: a setting refused, a poll or fetch failed, no completion in time,
// or an integrity that is no reading.
bool RunBurstCycle(clsVisa& visa, visa::ViSession vi, const BurstCycle& cycle, bool secondSource,
                   std::vector<std::string>& results);

}  // namespace burstwise
