#pragma once

#include "platform/clock.h"

#include <functional>
#include <vector>

namespace platform {

// A clock that only moves when someone waits on it: a 200 s wait returns at once and moves the
// time on by 200 s. Used by the tests and the benchmarks; the simulated instruments read the
// same clock, so a rebooting test set comes back exactly when the waits say it should.
class ManualClock : public Clock {
public:
    std::int64_t nowMs() const override { return now_; }
    void waitMs(std::int64_t ms) override;
    void pumpEvents() override;
    void sleepMs(std::int64_t ms) override { advance(ms > 0 ? ms : 0); }

    void advance(std::int64_t ms) { now_ += ms; }

    // Runs on every event pump, as window events would (a test presses Abort here).
    void onPump(std::function<void()> hook) { pumpHook_ = std::move(hook); }

    // The waits as the program asked for them, whatever their pace.
    const std::vector<std::int64_t>& waits() const { return waits_; }
    int pumps() const { return pumps_; }

private:
    std::int64_t now_ = 0;
    int pumps_ = 0;
    std::vector<std::int64_t> waits_;
    std::function<void()> pumpHook_;
};

}  // namespace platform
