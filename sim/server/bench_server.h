#pragma once

#include "sim/sim_bench.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct ServerOptions {
    // Where to listen: the loopback address unless the user names another.
    std::string listenAddress = "127.0.0.1";
    // The first instrument's port; the others follow in bus order. 0: each gets a free port.
    std::uint16_t firstPort = 5025;
    // How many times faster than real time the bench's clock runs.
    double speed = 1.0;
};

// Serves the instruments of a simulated bench over raw SCPI sockets, each on its own port:
// messages end with a line feed, a reply is sent when the instrument has it ready. Clients are
// served side by side by one loop; a client that leaves in the middle of a message is forgotten
// with its half message. An instrument that goes off the bus drops its connections.
class BenchServer {
public:
    struct Endpoint {
        std::string resource;
        std::string identity;
        std::uint16_t port = 0;
    };

    // Listens on every instrument's port; throws std::runtime_error naming the address and port
    // it could not take.
    BenchServer(SimBench& bench, const ServerOptions& options);
    ~BenchServer();
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    const std::vector<Endpoint>& endpoints() const { return endpoints_; }

    // Serves until `stopFd` becomes readable (a signal's self-pipe, say).
    void serve(int stopFd);

private:
    struct Client {
        int fd = -1;
        std::size_t instrument = 0;
        std::string input{};
        std::string output{};
        bool awaitingReply = false;
    };

    void accept(std::size_t instrument);
    // False when the client is to be dropped.
    bool receive(Client& client);
    bool carryOut(Client& client, const std::string& message);
    void deliverDueReplies();
    bool flush(Client& client);
    int msUntilNextReply() const;
    void drop(std::size_t index);

    SimBench& bench_;
    double speed_;
    std::vector<Endpoint> endpoints_;
    std::vector<int> listeners_;
    std::vector<Client> clients_;
};

}  // namespace sim
