#pragma once

#include "visa/visa.h"

#include <chrono>
#include <map>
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
// - every read, and the dropping, ends by the session's time-out however fast the peer sends;
// - device clear drops what was received and not read (a raw socket has no clear message);
// - a peer that closes or resets the connection gives VI_ERROR_CONN_LOST for that session.
class SocketVisa : public Visa {
public:
    SocketVisa();
    ~SocketVisa() override;
    SocketVisa(const SocketVisa&) = delete;
    SocketVisa& operator=(const SocketVisa&) = delete;

    ViStatus openDefaultRM(ViSession* rm) override;
    ViStatus findRsrc(ViSession rm, const std::string& expression, ViFindList* list, std::uint32_t* count,
                      std::string* first) override;
    ViStatus findNext(ViFindList list, std::string* next) override;
    ViStatus open(ViSession rm, const std::string& resource, std::uint32_t accessMode, std::uint32_t openTimeoutMs,
                  ViSession* vi) override;
    ViStatus close(ViObject object) override;
    ViStatus getAttribute(ViObject object, ViAttr attribute, ViAttrState* value) override;
    ViStatus setAttribute(ViObject object, ViAttr attribute, ViAttrState value) override;
    ViStatus statusDesc(ViObject object, ViStatus status, std::string* text) override;
    ViStatus clear(ViSession vi) override;
    ViStatus printLine(ViSession vi, std::string_view command) override;
    ViStatus queryLine(ViSession vi, std::string_view command, std::string* reply, std::size_t capacity) override;
    ViStatus readLine(ViSession vi, std::string* reply, std::size_t capacity) override;
    std::string takeDiscarded(ViSession vi) override;
    // Wakes the call's wait on its socket: the call ends as timed out, the connection stays, and
    // what the peer sends late is dropped before the next message, as any unread data is.
    void cancelPending() override;

    // What a session keeps of dropped data for the trace; the rest is counted.
    static constexpr std::size_t kDiscardedKept = 256;

    std::size_t openObjects() const { return objects_.size(); }

private:
    struct Object {
        bool isSession = false;
        ViSession parent = VI_NULL;
        int board = 0;
        int fd = -1;
        std::uint32_t timeoutMs = kDefaultTimeoutMs;
        std::string received{};  // read off the socket, not yet returned
        bool lost = false;
        std::string discarded{};  // dropped unread since the trace last took it (its start)
        std::size_t discardedBytes = 0;
    };

    // Marks a call going on, so cancelPending wakes it and never a later one.
    class Call;

    Object* session(ViSession vi);
    // Waits until the socket can be read or written; false when the deadline passed first or the
    // call was cut off.
    bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) const;
    int connectTo(const ::addrinfo& address, std::chrono::steady_clock::time_point deadline, ViStatus* status) const;
    void closeObject(Object& object);
    ViStatus dropUnread(Object& session);
    void noteDiscarded(Object& session, std::string_view data);
    ViStatus writeAll(Object& session, std::string_view data);

    std::map<ViObject, Object> objects_;
    ViObject nextHandle_ = 1;
    int wakeFd_;  // an eventfd that cancelPending writes to, read by every wait on a socket
    std::mutex callMutex_;
    int callDepth_ = 0;
};

}  // namespace visa
