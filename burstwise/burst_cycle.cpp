/*
 * Runs a measurement on the test set as one chain in which each step is handed the error of the
 * steps before it. The settings go out once, while start, poll and fetches form a loop that
 * repeats only for the second source on lost sync. The caller gets the replies of the last run
 * alone, and the stop call follows the loop on every path.
 */
#include "burstwise/burst_cycle.h"

#include "platform/text.h"

#include <cmath>

namespace burstwise {

std::optional<int> IntegrityValue(const std::string& reply)
{
    const std::optional<double> value = platform::leadingMeasurement(reply);
    constexpr double kLargest = 1e9;
    // The bound is checked before rounding, since a reply such as 9.91e37 does not fit an int.
    if (!value || std::fabs(*value) > kLargest)
        return std::nullopt;
    return static_cast<int>(std::lround(*value));
}

bool RunBurstCycle(clsVisa& visa, visa::ViSession vi, const BurstCycle& cycle, bool secondSource,
                   std::vector<std::string>& results)
{
    bool error = false;
    for (const std::string& setting : cycle.settings)
        error = visa.sendWithStatusCheck(vi, error, setting);
    for (int run = 1;; ++run) {
        results.clear();
        error = visa.sendWithStatusCheck(vi, error, cycle.start);
        if (!error)
            error = visa.waitForCompletion(vi, cycle.doneName);
        for (const std::string& query : cycle.fetches) {
            if (error)
                break;
            std::string reply;
            error = visa.fetch(vi, query, &reply);
            if (!error)
                results.push_back(reply);
        }
        // Without its integrity a measurement's results mean nothing: an indicator that is no
        // reading fails the fetch.
        const std::optional<int> integrity = !error && !results.empty() ? IntegrityValue(results.back()) : std::nullopt;
        error = error || !integrity;
        const bool syncLost = !error && *integrity == kSyncNotFound;
        // With runsOnSyncLoss 50, the 50th run ends the loop even if it reports 11 again, and that
        // alone is no error.
        if (!(secondSource && syncLost && run < cycle.runsOnSyncLoss))
            break;
    }
    return visa.sendWithStatusCheck(vi, error, cycle.stop);
}

}  // namespace burstwise
