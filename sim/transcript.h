#pragma once

#include "visa/status.h"

#include <cstdint>
#include <deque>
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

// The transactions of the bench, in order. Tests keep every one and read behaviour from here; a
// long demonstration keeps only the latest `limit`.
class Transcript {
public:
    explicit Transcript(std::size_t limit = 0) : limit_(limit) {}
    void add(BusEvent event)
    {
        events_.push_back(std::move(event));
        if (limit_ > 0 && events_.size() > limit_)
            events_.pop_front();
    }
    void clear() { events_.clear(); }
    const std::deque<BusEvent>& events() const { return events_; }

    // The messages written to one resource (or to all, when empty), without their line feeds.
    std::vector<std::string> writes(const std::string& resource = {}) const;
    // Every event as one line of text, for failure output.
    std::string dump() const;

private:
    std::size_t limit_;
    std::deque<BusEvent> events_;
};

const char* kindName(BusEvent::Kind kind);

}  // namespace sim
