#pragma once

#include "platform/clock.h"

namespace sim {

// The server's bench clock: instrument time is the real time since the server started, times
// `speed` (a demonstration or a test may let the bench run faster than real time). Nothing
// ever blocks on it, since one loop serves every client: the time an instrument is busy is kept
// in its own timeline, and a reply goes out when its time comes.
class RealTimeClock : public platform::Clock {
public:
    explicit RealTimeClock(double speed = 1.0);
    std::int64_t nowMs() const override;
    void waitMs(std::int64_t) override {}
    void pumpEvents() override {}
    void sleepMs(std::int64_t) override {}

private:
    double speed_;
    std::int64_t startNs_;
};

}  // namespace sim
