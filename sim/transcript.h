#pragma once

#include "visa/status.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// One transaction on the simulated bus, as a bus analyser would log it.
struct BusEvent {
    enum class Kind { Open, Close, Write, Read, Clear };
    Kind kind;
    std::string resource;
    std::string text;  // the message written or the reply read, line feed included
    visa::ViStatus status = visa::VI_SUCCESS;
    std::uint32_t timeoutMs = 0;  // the session's time-out when the event happened
    std::int64_t timeMs = 0;
};

// Every transaction of the bench, in order. Tests read behaviour from here.
class Transcript {
public:
    void add(BusEvent event) { events_.push_back(std::move(event)); }
    void clear() { events_.clear(); }
    const std::vector<BusEvent>& events() const { return events_; }

    // The messages written to one resource (or to all, when empty), without their line feeds.
    std::vector<std::string> writes(const std::string& resource = {}) const;
    // Every event as one line of text, for failure output.
    std::string dump() const;

private:
    std::vector<BusEvent> events_;
};

const char* kindName(BusEvent::Kind kind);

}  // namespace sim
