#pragma once

#include "visa/status.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace sim {

// One transaction on the simulated bus, as a bus analyser would log it.
struct BusEvent {
    enum class Kind { Open, Close, Write, Read, Clear, Poll };
    Kind kind;
    std::string resource;
    std::string text;  // the message written or the reply read, line feed included; a poll's status byte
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
        if (onEvent)
            onEvent(event);
        events_.push_back(std::move(event));
        if (limit_ > 0 && events_.size() > limit_)
            events_.pop_front();
    }
    void clear() { events_.clear(); }
    void setLimit(std::size_t limit)
    {
        limit_ = limit;
        while (limit_ > 0 && events_.size() > limit_)
            events_.pop_front();
    }
    const std::deque<BusEvent>& events() const { return events_; }

    // The messages written to one resource (or to all, when empty), without their line feeds.
    std::vector<std::string> writes(const std::string& resource = {}) const;
    // Every event as one line of text, for failure output.
    std::string dump() const;

    // Told of every event as it happens, so a long-running bench can log them all to a file.
    std::function<void(const BusEvent&)> onEvent;

private:
    std::size_t limit_;
    std::deque<BusEvent> events_;
};

const char* kindName(BusEvent::Kind kind);
// One event as a line of text, without a line feed.
std::string formatEvent(const BusEvent& event);

}  // namespace sim
