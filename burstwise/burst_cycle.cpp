#include "burstwise/burst_cycle.h"

#include "platform/text.h"

#include <cmath>

namespace burstwise {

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
        const bool syncLost = !error && results.size() == cycle.fetches.size() &&
                              std::lround(platform::leadingNumber(results.back())) == kSyncNotFound;
        if (!(secondSource && syncLost && run < cycle.runsOnSyncLoss))
            break;
    }
    return visa.sendWithStatusCheck(vi, error, cycle.stop);
}

}  // namespace burstwise
