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
// - device clear is "++clr", the status byte a serial poll, "++spoll";
// - an adapter that closes the connection (or a serial line that hangs up) gives
//   VI_ERROR_CONN_LOST.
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

    // The session, its adapter told its address (and cleared of what it sent unread, for a
    // message), and the deadline its time-out sets; nothing, with why in `status`, when it cannot
    // be used.
    Session* ready(ViSession vi, bool dropUnreadFirst, Deadline* deadline, ViStatus* status);
    std::shared_ptr<Adapter> openAdapter(const PrologixResource& target, ViStatus* status);
    ViStatus setUp(Adapter& adapter);
    ViStatus send(Adapter& adapter, std::string_view bytes, Deadline deadline);
    ViStatus command(Adapter& adapter, const std::string& text, Deadline deadline);
    ViStatus address(Adapter& adapter, int primary, Deadline deadline);
    // One line from the adapter, its line feed kept; VI_ERROR_TMO when none came by the deadline.
    ViStatus receiveLine(Adapter& adapter, std::string* line, Deadline deadline);
    ViStatus dropUnread(Adapter& adapter);
};

// The adapter's escaping of a message's bytes: ESC before every ESC, "+", CR and LF.
std::string PrologixEscaped(std::string_view data);

}  // namespace visa
