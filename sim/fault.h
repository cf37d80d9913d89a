#pragma once

#include <string>

namespace sim {

// Faults a simulated instrument can be given, to try the program's failure paths.
enum class FaultKind {
    Timeout,     // a query gets no reply
    WriteError,  // a message cannot be delivered (I/O error)
    ErrorQueue,  // the message is taken but leaves an entry in the error queue
    Garbage,     // a query's reply is replaced by line noise
    Gone,        // the instrument leaves the bus for good
};

struct Fault {
    FaultKind kind = FaultKind::Timeout;
    // Only messages that begin with this text (any case) are hit; empty hits every message.
    std::string onCommand{};
    // Messages the instrument handles normally before the fault starts.
    int after = 0;
};

// "timeout", "write-error", "error-queue", "garbage", "gone"; false for any other name.
bool faultKindFromName(const std::string& name, FaultKind* kind);

}  // namespace sim
