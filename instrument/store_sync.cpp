#include "instrument/store_sync.h"

#include "platform/text.h"

namespace instrument {

bool WaitUntilStored(clsGPIB& gpib, platform::Clock& clock, std::int64_t limitMs)
{
    // The polls follow each other without a pause (each costs a bus transaction); a test set
    // that stops answering, or takes far longer than any store does, is given up on instead of
    // being asked for ever.
    const std::int64_t start = clock.nowMs();
    // The store keeps the bench's pace, and so does the wait for it.
    const std::int64_t limit = clock.pacedMs(limitMs);
    for (;;) {
        const std::string reply = gpib.Query(kTestSet, "syst:sync?");
        if (gpib.LastCallFailed())
            return false;
        const std::optional<long long> synced = platform::parseInteger(reply);
        if (!synced)
            return false;
        if (*synced == 1)
            return true;
        const std::int64_t elapsed = clock.nowMs() - start;
        if (elapsed > limit)
            return false;
        clock.reportWaitLeft(limit - elapsed);
        clock.pumpEvents();
    }
}

}  // namespace instrument
