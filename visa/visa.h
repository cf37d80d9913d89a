#pragma once

#include "visa/status.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

namespace visa {

// The VISA library could not be used at all. `libraryMissing` tells a missing library from one
// that is there but broken (a function absent, the file unloadable).
class LibraryError : public std::runtime_error {
public:
    LibraryError(const std::string& text, bool libraryMissing)
        : std::runtime_error(text), libraryMissing_(libraryMissing)
    {
    }
    bool libraryMissing() const { return libraryMissing_; }

private:
    bool libraryMissing_;
};

// Adds a piece of a reply to what is kept of it: at most `capacity` - 1 characters in all, as
// queryLine keeps a reply; the rest of the piece is dropped.
inline void AppendKept(std::string* reply, std::string_view piece, std::size_t capacity)
{
    const std::size_t room = capacity > 0 ? capacity - 1 - std::min(reply->size(), capacity - 1) : 0;
    reply->append(piece.substr(0, room));
}

// The operations of the VISA standard that the programs use. One backend talks to the system's
// VISA library, another to the built-in simulated bench; the settings file picks one.
// Any call may throw LibraryError when the backend cannot reach its library.
class Visa {
public:
    virtual ~Visa() = default;

    virtual ViStatus openDefaultRM(ViSession* rm) = 0;
    // The first match goes to `first`; `count` is the number of matches.
    virtual ViStatus findRsrc(ViSession rm, const std::string& expression, ViFindList* list,
                              std::uint32_t* count, std::string* first) = 0;
    virtual ViStatus findNext(ViFindList list, std::string* next) = 0;
    virtual ViStatus open(ViSession rm, const std::string& resource, std::uint32_t accessMode,
                          std::uint32_t openTimeoutMs, ViSession* vi) = 0;
    virtual ViStatus close(ViObject object) = 0;
    virtual ViStatus getAttribute(ViObject object, ViAttr attribute, ViAttrState* value) = 0;
    virtual ViStatus setAttribute(ViObject object, ViAttr attribute, ViAttrState value) = 0;
    virtual ViStatus statusDesc(ViObject object, ViStatus status, std::string* text) = 0;
    virtual ViStatus clear(ViSession vi) = 0;
    // viReadSTB: the instrument's status byte. Where the link has a serial poll (GPIB, VXI-11's
    // device_readstb, a Prologix adapter's "++spoll") it is read past the message exchange, so a
    // reply not yet read stays readable. A raw socket has none: it sends the query "*STB?", as
    // VISA libraries do for IEEE 488.2 sockets, so an unread reply is discarded there.
    virtual ViStatus readStb(ViSession vi, std::uint16_t* statusByte) = 0;

    // Formatted write of the command and one line feed, with the format "%s\n": the command is an
    // argument, never the format, so a "%" reaches the instrument unchanged; the line feed stands
    // in the format, which is the standard's signal to flush the write buffer and send END. So
    // the whole message is on the bus, or its failure in the status, when the call returns.
    virtual ViStatus printLine(ViSession vi, std::string_view command) = 0;

    // Formatted query: writes the command as printLine does, then reads one reply up to its END.
    // At most `capacity` - 1 characters are kept. A longer reply is still taken off the bus whole
    // and its rest dropped, so it can never be read as the answer to a later query.
    virtual ViStatus queryLine(ViSession vi, std::string_view command, std::string* reply,
                               std::size_t capacity) = 0;

    // Formatted read of one reply up to its END, kept as queryLine keeps it: the read half of a
    // query written with printLine whose reply takes longer than one time-out. A read that times
    // out leaves the reply to come for the next read, so the caller can wait in short reads.
    virtual ViStatus readLine(ViSession vi, std::string* reply, std::size_t capacity) = 0;

    // What the backend dropped on its own during the last call on the session (data the peer
    // sent that nobody read), taken once: the trace shows it, so a babbling peer can be seen.
    // Backends that drop nothing of their own return "".
    virtual std::string takeDiscarded(ViSession /*vi*/) { return {}; }

    // Closes the connections a backend keeps open between sessions (to a socket instrument, to a
    // Prologix adapter) that no open session uses, so that another program can reach a peer that
    // serves one client at a time; the next session connects again. Backends that keep none do
    // nothing.
    virtual void releaseIdleLinks() {}

    // Called from another thread while the program ends, or when the engineer cut the call off
    // (platform::Clock::leaveCall): cuts off the call going on, which then returns VI_ERROR_TMO at
    // once; the instrument's late reply is dropped before the next message. Calls made after it
    // run as usual. Backends that cannot cut a call off (a library's) let it
    // run to its time-out.
    virtual void cancelPending() {}
};

}  // namespace visa
