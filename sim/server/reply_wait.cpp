/*
 * Polls the bench for an instrument's reply, judging readiness by the bench's clock but the
 * deadline by real steady time.
 */
#include "sim/server/reply_wait.h"

#include <thread>

namespace sim {
namespace {

// How often a waiting read looks at the bench again.
constexpr std::chrono::microseconds kLookAgain{200};

}  // namespace

ReplyDeadline ReplyDeadlineAfter(std::uint32_t timeoutMs)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

bool AwaitReply(SimBench& bench, const std::string& resource, ReplyDeadline deadline, std::string* reply)
{
    for (;;) {
        const std::optional<std::int64_t> ready = bench.replyReadyAtMs(resource);
        // Readiness is tested before the deadline, so a reply already due is read even with a
        // timeout of 0.
        if (ready && *ready <= bench.clock().nowMs())
            return bench.read(resource, reply, 0) == visa::VI_SUCCESS;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kLookAgain);
    }
}

}  // namespace sim
