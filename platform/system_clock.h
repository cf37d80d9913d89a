#pragma once

#include "platform/clock.h"

#include <ctime>

namespace platform {

// The real clock. Waits in short slices and runs the application's pending events between them,
// so buttons such as Abort and Pause stay live during a long wait.
class SystemClock : public Clock {
public:
    std::int64_t nowMs() const override;
    void waitMs(std::int64_t prescribedMs) override;
    void pumpEvents() override;
    void sleepMs(std::int64_t ms) override;
    void pumpDuringCall(bool madeWhileEnding) override;
    // Also tells the application's event loops to finish, so the program ends once the handlers
    // that are running have unwound.
    void requestEnd(int exitCode) override;
};

// The local date and time now, as reports and logs stamp them.
std::tm LocalNow();

}  // namespace platform
