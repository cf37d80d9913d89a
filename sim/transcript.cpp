#include "sim/transcript.h"

#include "platform/text.h"

#include <sstream>

namespace sim {

const char* kindName(BusEvent::Kind kind)
{
    switch (kind) {
    case BusEvent::Kind::Open:
        return "open";
    case BusEvent::Kind::Close:
        return "close";
    case BusEvent::Kind::Write:
        return "write";
    case BusEvent::Kind::Read:
        return "read";
    case BusEvent::Kind::Clear:
        return "clear";
    case BusEvent::Kind::Poll:
        return "poll";
    }
    return "?";
}

std::vector<std::string> Transcript::writes(const std::string& resource) const
{
    std::vector<std::string> texts;
    for (const BusEvent& e : events_) {
        if (e.kind == BusEvent::Kind::Write && (resource.empty() || e.resource == resource))
            texts.push_back(platform::withoutLineFeed(e.text));
    }
    return texts;
}

std::string formatEvent(const BusEvent& e)
{
    std::ostringstream out;
    out << e.timeMs << " ms " << kindName(e.kind) << ' ' << e.resource << " \"" << platform::withoutLineFeed(e.text)
        << "\" status " << e.status;
    return out.str();
}

std::string Transcript::dump() const
{
    std::string text;
    for (const BusEvent& e : events_)
        text += formatEvent(e) + '\n';
    return text;
}

}  // namespace sim
