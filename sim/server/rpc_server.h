#pragma once

#include "sim/server/rpc_message.h"
#include "sim/server/rpc_record.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

using SteadyTime = std::chrono::steady_clock::time_point;

// An RPC program a server answers.
class RpcService {
public:
    virtual ~RpcService() = default;
    // The reply message to a call of `connection` (0 for a datagram's); nothing when the call
    // must wait, to be asked again by `*retryBy` at the latest (or sooner, when anything happens).
    virtual std::optional<std::string> answer(std::uint64_t connection, const RpcCall& call, SteadyTime* retryBy) = 0;
    // The connection is gone, with whatever the service kept for it.
    virtual void closed(std::uint64_t /*connection*/) {}
};

// Serves RPC programs over TCP (record marking) and UDP from one loop that never blocks on a
// client: a call that must wait waits on its own connection while the others are served, a
// connection takes its next call only once its reply is sent, and each is bounded: a record longer
// than `longestRecord` drops it at once, and so does a record or a reply that makes no progress
// for `longestStall`. A stop descriptor that becomes readable ends the loop at once.
class RpcServer {
public:
    RpcServer(std::size_t longestRecord, std::chrono::milliseconds longestStall)
        : longestRecord_(longestRecord), longestStall_(longestStall)
    {
    }
    ~RpcServer();
    RpcServer(const RpcServer&) = delete;
    RpcServer& operator=(const RpcServer&) = delete;

    // The server takes over the descriptors and closes them at the end.
    void addStreamListener(int fd, RpcService& service);
    void addDatagramSocket(int fd, RpcService& service);

    void serve(const std::vector<int>& stopFds);

private:
    struct Pending {
        std::string record;
        RpcCall call;
        std::size_t argumentsAt;
        SteadyTime retryBy;
    };
    struct Connection {
        int fd = -1;
        std::uint64_t id = 0;
        RpcService* service = nullptr;
        RpcRecordReader reader;
        std::string output{};
        std::optional<Pending> pending{};
        SteadyTime lastProgress{};
        bool gone = false;
    };
    struct Endpoint {
        int fd = -1;
        RpcService* service = nullptr;
    };

    void accept(const Endpoint& listener);
    void answerDatagrams(const Endpoint& socket);
    void receive(Connection& connection);
    void flush(Connection& connection);
    // Answers the calls the connection has, as far as it may go this turn.
    void work(Connection& connection);
    int msUntilNextDeadline() const;
    // It holds a part of a record or a reply the client has not taken.
    static bool stalls(const Connection& connection);

    std::size_t longestRecord_;
    std::chrono::milliseconds longestStall_;
    std::vector<Endpoint> listeners_;
    std::vector<Endpoint> datagrams_;
    std::vector<Connection> connections_;
    std::uint64_t nextConnection_ = 1;
};

}  // namespace sim
