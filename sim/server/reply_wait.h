#pragma once

#include "sim/sim_bench.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace sim {

using ReplyDeadline = std::chrono::steady_clock::time_point;

ReplyDeadline ReplyDeadlineAfter(std::uint32_t timeoutMs);

// For a bench on a real-time clock that stands behind a bus of its own (a gateway, a library):
// waits until the instrument's reply is ready by the bench's time, then reads it off the bench
// into `reply`. False, with nothing read, when the deadline passes first.
bool AwaitReply(SimBench& bench, const std::string& resource, ReplyDeadline deadline, std::string* reply);

}  // namespace sim
