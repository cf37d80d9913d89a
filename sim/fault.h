#pragma once

#include <cstdint>
#include <string>

namespace sim {

// Faults a simulated instrument can be given, to try the program's failure paths.
enum class FaultKind {
    NoReply,         // a query gets no reply: the read times out
    SlowReply,       // the reply comes `delayMs` later than it would (within or beyond the time-out)
    LateReply,       // the reply comes just after the read that waits for it has timed out
    WriteTimeout,    // the instrument is busy and does not take the message
    GivenReply,      // the reply is `text`
    CutReply,        // the reply is cut to half its length
    NoLineFeed,      // the reply ends without its line feed
    ErrorQueue,      // the command is carried out but leaves an entry in the error queue
    Refused,         // the command is not carried out and leaves an entry in the error queue, as a
                     // value the instrument cannot take
    Garbage,         // the reply is line noise
    Gone,            // the instrument leaves the bus, for `delayMs` or (0) for good
    PowerCycle,      // the instrument is switched off for `delayMs`; what was not stored is lost
    NeverCompletes,  // the operation the command starts never completes
};

// One fault of an instrument: it hits the commands whose header resolves to the same table
// entry as `header` (any spelling; empty: every command), from the `nth` such command on, for
// `times` of them (0: for good), after which the instrument works normally again.
struct Fault {
    FaultKind kind = FaultKind::NoReply;
    std::string header{};
    int nth = 1;
    int times = 0;
    std::int64_t delayMs = 0;
    std::string text{};
};

// The names a bench file uses: "no-reply", "slow-reply", "late-reply", "write-timeout",
// "given-reply", "cut-reply", "no-line-feed", "error-queue", "refused", "garbage", "gone",
// "power-cycle", "never-completes". False for any other name.
bool faultKindFromName(const std::string& name, FaultKind* kind);

}  // namespace sim
