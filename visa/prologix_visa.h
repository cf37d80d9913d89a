#pragma once

#include "visa/resource_name.h"
#include "visa/stream_io.h"
#include "visa/stream_sessions.h"
#include "visa/visa.h"

#include <memory>
#include <string>

namespace visa {

// GPIB instruments behind a Prologix GPIB-ETHERNET or GPIB-USB adapter, with no VISA library:
// resources "PRLGX-TCPIP::host[::port]::address::INSTR" (port 1234 when left out) and
// "PRLGX-ASRL::/dev/ttyUSB0::address::INSTR" (115200 baud, 8N1). A search finds nothing: the
// settings' aliases name them.
//
// One adapter is one connection for its whole bus, shared in order by every session to an
// instrument behind it, and kept open between sessions until releaseIdleLinks. At its first session
// the adapter must say it is a Prologix adapter ("++ver") and is then set up as a controller that
// reads only when told (++mode 1, ++auto 0), asserts EOI with the last byte it sends (++eoi 1) and
// adds nothing to a message (++eos 3).
// Then:
// - a message goes to its instrument's address, told the adapter ("++addr") only when it changes;
//   the line feed ending the message, and every ESC, "+", CR and LF in it, is escaped so the
//   adapter passes it on; an unread reply the adapter sent earlier is dropped first;
// - a reply is read with "++read eoi" up to its line feed; the adapter gives up a read after
//   ++read_tmo_ms (at most 3 s), so a longer session time-out asks again until it has passed;
// - every "++read" and "++spoll" goes with a "++ver" before it, whose answer marks the place in the
//   stream where the answer to that request begins: the adapter answers in order, so a line that
//   came before the mark (an answer finished after its read gave up, as ++read_tmo_ms is a wait for
//   each character; a line an instrument added after its answer, held back by its TCP stack until
//   our next request) is told from the answer and dropped. It costs no round trip, only the
//   adapter's short version line with each answer, which is why it is preferred to a new link or
//   a "++clr" after a time-out (which would cost a round trip, and could not catch the added line)
//   or a wait for stray lines after every answer (which would cost every query that wait);
// - device clear is "++clr", the status byte a serial poll, "++spoll";
// The one connection to a Prologix adapter, shared by the sessions to the instruments behind it.
struct PrologixLink {
    PrologixLink(std::string adapterName, int stream) : name(std::move(adapterName)), fd(stream) {}
    ~PrologixLink();
    PrologixLink(const PrologixLink&) = delete;
    PrologixLink& operator=(const PrologixLink&) = delete;
    std::string name;
    int fd;
    int address = -1;                 // the address last told it
    std::uint32_t readTimeoutMs = 0;  // its ++read_tmo_ms last told it
    std::string received{};           // read off the stream, not yet returned
    bool lost = false;
    bool overTcp = false;             // not on a serial line
    std::string version{};            // its answer to "++ver", without the line end: the mark
    std::uint64_t marksSent = 0;
    std::uint64_t marksSeen = 0;
    // A line answers the message last sent only once this many marks have come: the mark of the
    // first request after that message.
    std::uint64_t answersAfterMark = 0;
};

class PrologixVisa : public StreamVisa<PrologixLink> {
public:
    PrologixVisa();
    ~PrologixVisa() override;
    PrologixVisa(const PrologixVisa&) = delete;
    PrologixVisa& operator=(const PrologixVisa&) = delete;

    ViStatus open(ViSession rm, const std::string& resource, std::uint32_t accessMode, std::uint32_t openTimeoutMs,
                  ViSession* vi) override;
    ViStatus clear(ViSession vi) override;
    ViStatus readStb(ViSession vi, std::uint16_t* statusByte) override;
    ViStatus printLine(ViSession vi, std::string_view command) override;
    ViStatus readLine(ViSession vi, std::string* reply, std::size_t capacity) override;

    // The longest an adapter waits for a reply in one "++read".
    static constexpr std::uint32_t kLongestAdapterReadMs = 3000;
    // How long after its own time-out an adapter's "++read" is given to answer.
    static constexpr std::uint32_t kAdapterSlackMs = 300;

private:
    using Adapter = PrologixLink;
    using Session = StreamSessions<Adapter>::Session;

    // The session, its adapter told its address, and the deadline its time-out sets; nothing, with
    // why in `status`, when it cannot be used. For a new message (or device clear, or a serial
    // poll) whatever the adapter sent unread is dropped and no line before the next mark can
    // answer it.
    Session* ready(ViSession vi, bool newMessage, Deadline* deadline, ViStatus* status);
    std::shared_ptr<Adapter> openAdapter(const PrologixResource& target, ViStatus* status);
    ViStatus setUp(Adapter& adapter);
    ViStatus send(Adapter& adapter, std::string_view bytes, Deadline deadline);
    ViStatus command(Adapter& adapter, const std::string& text, Deadline deadline);
    ViStatus address(Adapter& adapter, int primary, Deadline deadline);
    // One line from the adapter, its line feed kept; VI_ERROR_TMO when none came by the deadline.
    ViStatus receiveLine(Adapter& adapter, std::string* line, Deadline deadline);
    // A request the adapter answers ("++read eoi", "++spoll"), its mark before it.
    ViStatus request(Adapter& adapter, const std::string& text, Deadline deadline);
    // The first line after the marks that answers the message last sent; marks are counted and
    // the lines before them dropped on the way.
    ViStatus receiveAnswer(Adapter& adapter, std::string* line, Deadline deadline);
    // Drops what arrived unread, counting the marks in it, within the deadline.
    ViStatus dropUnread(Adapter& adapter, Deadline deadline);
};

// The adapter's escaping of a message's bytes: ESC before every ESC, "+", CR and LF.
std::string PrologixEscaped(std::string_view data);

}  // namespace visa
