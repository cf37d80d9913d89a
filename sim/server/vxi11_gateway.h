#pragma once

#include "sim/server/rpc_server.h"
#include "sim/sim_bench.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

// The whole bench behind one emulated VXI-11 LAN/GPIB gateway: a link to "gpib0,<address>" is a
// link to the instrument at that address ("inst0" to the first instrument of the bus), a
// device_write its message (sent to the instrument once a write with END ends it), a device_read
// its reply (to the link that wrote the message), at most requestSize bytes a call, waited for up
// to the call's io_timeout (then the I/O time-out error); device_clear clears it, device_readstb
// polls it; a link that locks the device keeps the other links off it. A link belongs to the
// connection that made it and ends with it. Procedures a GPIB gateway of the bench cannot carry
// out are answered with "operation not supported".
class Vxi11Gateway : public RpcService {
public:
    Vxi11Gateway(SimBench& bench, double speed) : bench_(bench), speed_(speed) {}

    std::optional<std::string> answer(std::uint64_t connection, const RpcCall& call, SteadyTime* retryBy) override;
    void closed(std::uint64_t connection) override;

    // Sockets of the portmapper that tells clients the core channel's port (-1: none).
    struct PortmapperSockets {
        int stream = -1;
        int datagram = -1;
        std::uint16_t port = 0;
    };
    // Serves the core channel on `listener` (at `corePort`), and the portmapper if asked, until
    // one of `stopFds` becomes readable; closes the sockets.
    void serve(int listener, std::uint16_t corePort, PortmapperSockets portmapper, const std::vector<int>& stopFds);

    // The size of a write the gateway takes in one call, and of a message it joins of writes.
    static constexpr std::size_t kMaxRecvSize = 1024 * 1024;

private:
    struct Link {
        std::uint64_t connection = 0;
        std::string resource;
        std::string unwritten;  // written without END, not yet the instrument's
        std::string unread;     // the rest of a reply beyond the requestSize asked for
    };

    std::optional<std::string> createLink(std::uint64_t connection, const RpcCall& call, SteadyTime* retryBy);
    std::optional<std::string> write(std::uint64_t connection, const RpcCall& call);
    std::optional<std::string> read(std::uint64_t connection, const RpcCall& call, SteadyTime* retryBy);
    std::optional<std::string> generic(std::uint64_t connection, const RpcCall& call);
    std::optional<std::string> lock(std::uint64_t connection, const RpcCall& call, SteadyTime* retryBy);
    std::optional<std::string> unlockOrDestroy(std::uint64_t connection, const RpcCall& call);

    // The connection's own link, or none.
    Link* linkOf(std::uint64_t connection, long lid);
    bool lockedByOther(long lid, const std::string& resource) const;
    // Real time until the bench has the instrument's reply, or none when it has none coming.
    std::optional<SteadyTime> replyDue(const std::string& resource) const;

    SimBench& bench_;
    double speed_;
    std::map<long, Link> links_;
    std::map<std::string, long> locks_;    // resource -> the link holding its lock
    std::map<std::string, long> writers_;  // resource -> the link that wrote its last message
    long nextLink_ = 1;
};

}  // namespace sim
