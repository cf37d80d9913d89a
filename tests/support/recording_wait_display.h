#pragma once

#include "platform/clock.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// Records the long waits a run shows: their purposes and lengths, and whether each ended.
class RecordingWaitDisplay : public platform::WaitDisplay {
public:
    void waitStarted(const std::string& purpose, std::int64_t totalMs) override
    {
        shown.push_back({purpose, totalMs});
        ++open;
        if (onStart)
            onStart();
    }
    void waitLeft(std::int64_t leftMs) override
    {
        lastLeftMs = leftMs;
        if (!shown.empty())
            lastLeftOf[shown.back().purpose] = leftMs;
    }
    void waitEnded() override { --open; }

    struct Wait {
        std::string purpose;
        std::int64_t totalMs;
        bool operator==(const Wait&) const = default;
    };
    std::vector<Wait> shown;
    int open = 0;
    std::int64_t lastLeftMs = -1;
    std::map<std::string, std::int64_t> lastLeftOf;  // the time left last told each wait, by its purpose
    std::function<void()> onStart;  // a user acting while the wait shows (Quit)
};

}  // namespace testing_support
