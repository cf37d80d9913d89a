#pragma once

#include "visa/resource_name.h"
#include "visa/stream_io.h"
#include "visa/stream_sessions.h"
#include "visa/visa.h"

#include <chrono>
#include <map>
#include <memory>
#include <netdb.h>
#include <mutex>
#include <string>

namespace visa {

// Raw SCPI over TCP: resources "TCPIP0::host::port::SOCKET", messages ended by a line feed. No
// VISA library is involved, so a bench without one can still reach a LAN instrument or a GPIB
// gateway. A socket cannot be searched for: findRsrc finds nothing, the settings' aliases name them.
//
// What stands in for the bus:
// - END is the line feed; a read returns the reply up to and with it, as a "%t" read does;
// - the open time-out of the standard is for locks; the connection gets the session's time-out;
// - a new message first drops whatever the peer sent that nobody read, as IEEE 488.2 has an
//   instrument drop an unread reply: a greeting, a stray line after a reset, an extra line after
//   a reply, a reply that came after its read timed out, is never taken as the answer to the
//   next query; what was dropped is kept for the trace (takeDiscarded);
// - every reply is acknowledged as it is read, so a line a peer with Nagle's algorithm on adds after
//   its reply comes when the peer writes it, and is dropped, not held back until our next message
//   and read as its answer;
// - every read, and the dropping, ends by the session's time-out however fast the peer sends;
// - a raw socket has no clear message and no END that a late reply could be told by: device
//   clear, and the first message after a read that timed out, start a new connection, so that a
//   reply still on its way (to the cleared message, to the read given up) can never come through;
//   what had arrived is dropped first;
// - the status byte is the reply to "*STB?" (a raw socket has no serial poll);
// - a peer that closes or resets the connection gives VI_ERROR_CONN_LOST for that session;
// - every session to one host and port goes through one connection, kept open between sessions
//   (the programs open a session for a few messages and close it again), as sessions to one GPIB
//   address share its bus: the messages of one session after another reach the instrument in the
//   order they were sent, which connections of their own would not promise (an instrument takes
//   its clients' messages in turn), and an instrument or gateway that serves one client at a time
//   never sees a second connection from us; releaseIdleLinks closes the ones no session uses;
// - a peer that greets each new connection a little after accepting it (a gateway that first
//   connects upstream) can be named with its greeting's time (expectGreeting): a new connection to
//   it waits that long and drops what came, so the greeting is never read as the first answer.
// One TCP connection to a host and port, shared by the sessions open to it.
struct SocketConnection {
    SocketConnection(SocketResource to, std::string name, int socket)
        : address(std::move(to)), target(std::move(name)), fd(socket)
    {
    }
    ~SocketConnection();
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;
    SocketResource address;
    std::string target;  // "host:port", as the resource named them
    int fd;
    std::string received{};  // read off the socket, not yet returned
    bool lost = false;
    bool replyMayCome = false;  // a read timed out: its reply may still be on its way
    std::string discarded{};  // dropped unread since the trace last took it (its start)
    std::size_t discardedBytes = 0;
};

class SocketVisa : public StreamVisa<SocketConnection> {
public:
    SocketVisa();
    ~SocketVisa() override;
    SocketVisa(const SocketVisa&) = delete;
    SocketVisa& operator=(const SocketVisa&) = delete;

    ViStatus open(ViSession rm, const std::string& resource, std::uint32_t accessMode, std::uint32_t openTimeoutMs,
                  ViSession* vi) override;
    ViStatus clear(ViSession vi) override;
    ViStatus readStb(ViSession vi, std::uint16_t* statusByte) override;
    ViStatus printLine(ViSession vi, std::string_view command) override;
    ViStatus readLine(ViSession vi, std::string* reply, std::size_t capacity) override;
    std::string takeDiscarded(ViSession vi) override;

    // New connections to `resource` (a socket resource) wait `withinMs` for the peer's greeting.
    void expectGreeting(const std::string& resource, std::uint32_t withinMs);

    // What a session keeps of dropped data for the trace; the rest is counted.
    static constexpr std::size_t kDiscardedKept = 256;

private:
    using Connection = SocketConnection;
    using Session = StreamSessions<Connection>::Session;

    // A new connection to `address`; -1, with why in `status`, when there is none.
    int connect(const SocketResource& address, ViStatus* status);
    // A connection of a known state in place of this one: what had arrived dropped (for the
    // trace), the socket closed and a new one opened.
    ViStatus reconnect(Connection& connection, std::uint32_t timeoutMs);
    // Waits for the greeting a new connection's peer is known to send late, and drops it.
    void dropGreeting(Connection& connection);
    ViStatus dropUnread(Connection& connection, std::uint32_t timeoutMs);
    // What a message finds first: what arrived unread dropped, or a new connection after a read
    // that timed out.
    ViStatus makeReady(Connection& connection, std::uint32_t timeoutMs);
    void noteDiscarded(Connection& connection, std::string_view data);
    ViStatus writeAll(Connection& connection, std::uint32_t timeoutMs, std::string_view data);

    std::map<std::string, std::uint32_t> greetingMs_;  // by "host:port"
};

}  // namespace visa
