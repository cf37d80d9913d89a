/*
 * Scales elapsed steady time, so changes to the system's wall clock never move the bench's time.
 */
#include "sim/server/real_time_clock.h"

#include <chrono>

namespace sim {
namespace {

std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

RealTimeClock::RealTimeClock(double speed) : speed_(speed), startNs_(steadyNs()) {}

std::int64_t RealTimeClock::nowMs() const
{
    // At speed 10, 250 real ms give 2500; fractions are dropped.
    return static_cast<std::int64_t>(static_cast<double>(steadyNs() - startNs_) * speed_ / 1e6);
}

}  // namespace sim
