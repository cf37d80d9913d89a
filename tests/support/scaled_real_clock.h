#pragma once

#include "platform/clock.h"

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// The program's clock for a run against the t530-sim server started with the same `--speed`:
// both sides keep one time, running `speed` times as fast as real time, so a run's settling
// waits give the server's instruments the time they need while a 2 s wait takes 20 ms at 100.
class ScaledRealClock : public platform::Clock {
public:
    explicit ScaledRealClock(double speed) : speed_(speed) {}

    std::int64_t nowMs() const override
    {
        const auto real = std::chrono::steady_clock::now() - start_;
        return static_cast<std::int64_t>(std::chrono::duration<double, std::milli>(real).count() * speed_);
    }
    void waitMs(std::int64_t ms) override
    {
        pumpEvents();
        sleepMs(ms);
    }
    void pumpEvents() override
    {
        if (pumpHook_)
            pumpHook_();
        throwIfEnding();
    }
    void sleepMs(std::int64_t ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(static_cast<double>(ms) / speed_));
    }
    // Runs on every event pump, as window events would.
    void onPump(std::function<void()> hook) { pumpHook_ = std::move(hook); }

private:
    double speed_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::function<void()> pumpHook_;
};

}  // namespace testing_support
