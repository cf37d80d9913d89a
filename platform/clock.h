#pragma once

#include <cstdint>

namespace platform {

// Time and the event pump of a run. Runs wait and yield only through this, so the real program
// keeps its window alive during a 200 s wait while a test skips the same wait instantly.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds on a monotonic scale; only differences mean anything.
    virtual std::int64_t nowMs() const = 0;

    // Returns after the given milliseconds, letting window events run meanwhile.
    virtual void waitMs(std::int64_t ms) = 0;

    // Lets pending window events run once, then returns.
    virtual void pumpEvents() = 0;
};

}  // namespace platform
