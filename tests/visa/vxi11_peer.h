#pragma once

#include "loopback_server.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The core channel's procedures and flags, as they go over the wire.
inline constexpr std::uint32_t kCreateLink = 10;
inline constexpr std::uint32_t kDeviceWrite = 11;
inline constexpr std::uint32_t kDeviceRead = 12;
inline constexpr std::uint32_t kDeviceReadStb = 13;
inline constexpr std::uint32_t kDeviceClear = 15;
inline constexpr std::uint32_t kDestroyLink = 23;
inline constexpr std::uint32_t kEndFlag = 8;
inline constexpr std::uint32_t kEndReason = 4;

// A call of the VXI-11 core channel as a peer reads it.
struct Vxi11Call {
    std::uint32_t xid = 0;
    std::uint32_t procedure = 0;
    std::string data;              // a device_write's data
    std::uint32_t flags = 0;       // a device_write's flags
    std::uint32_t requestSize = 0; // a device_read's
};

// What a peer sends in answer to a call: `bytes` once `afterMs` have passed since what it sent
// before. `untilNextCall`: dropped, with all after it, once the client's next call has come.
// `endless`: after the bytes, zeros as fast as the client takes them until it goes.
struct Vxi11Send {
    std::string bytes;
    int afterMs = 0;
    bool untilNextCall = false;
    bool endless = false;
};

// A misbehaving VXI-11 device on loopback, for one client at a time. It answers as a sound
// device would (a link, each write taken whole, each read the last message written sent back
// with END, status byte 0x42) unless `script` says otherwise for a call: it is given the call, how
// many calls of that procedure came before it on the connection, and the last message written.
// Every wait is bounded and watches the peer's end, so a test is bounded in time.
class Vxi11Peer {
public:
    using Script =
        std::function<std::optional<std::vector<Vxi11Send>>(const Vxi11Call&, int nth, const std::string& lastWritten)>;

    explicit Vxi11Peer(Script script = {});
    Vxi11Peer(const Vxi11Peer&) = delete;
    Vxi11Peer& operator=(const Vxi11Peer&) = delete;

    std::uint16_t port() const { return static_cast<std::uint16_t>(server_.port()); }
    // The calls that came so far, over every connection.
    std::vector<Vxi11Call> calls() const;
    int callsOf(std::uint32_t procedure) const;

    // A whole reply record to the call `xid`: accepted, with a verifier of `verifierBytes`, its
    // results the words and then, when given, the opaque data.
    static std::string reply(std::uint32_t xid, const std::vector<std::uint32_t>& results,
                             const std::optional<std::string>& opaque = std::nullopt, std::uint32_t verifierBytes = 0);
    // A sound device's answer to `call`.
    std::vector<Vxi11Send> soundAnswer(const Vxi11Call& call);

private:
    void serve();
    bool serveClient(int client);
    bool sendEndless(int client, const std::string& bytes);

    Script script_;
    mutable std::mutex mutex_;
    std::vector<Vxi11Call> calls_;
    std::string lastWritten_;
    LoopbackServer server_{8}; // last: it stops serving before the members above go
};

} // namespace testing_support
