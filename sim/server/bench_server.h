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

// A listening TCP socket on a numeric address and port (0: a free one, given in `boundPort`);
// throws std::runtime_error naming the address and port it could not take.
int ListenOn(const std::string& address, std::uint16_t port, std::uint16_t* boundPort);
// A UDP socket bound to a numeric address and port; throws as ListenOn does.
int BindDatagramSocket(const std::string& address, std::uint16_t port);

// Serves the instruments of a simulated bench over raw SCPI sockets, each on its own port:
// messages end with a line feed, a reply is sent when the instrument has it ready. Clients are
// served side by side by one loop; an instrument takes a client's next message once it has sent
// the reply to the one before, so replies are never lost between clients. A client that leaves
// in the middle of a message is forgotten with its half message. An instrument that goes off
// the bus drops its connections.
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

    // Serves until one of `stopFds` becomes readable or closes (a signal's self-pipe, say).
    void serve(const std::vector<int>& stopFds);

private:
    struct Client {
        int fd = -1;
        std::size_t instrument = 0;
        std::uint64_t id = 0;  // in the order the clients came
        std::string input{};   // received, not yet carried out
        std::string output{};  // replies not yet taken by the socket
        bool awaitingReply = false;
        bool gone = false;     // to be dropped once its finished messages are carried out
    };

    void accept(std::size_t instrument);
    void receive(Client& client);
    bool instrumentFree(std::size_t instrument) const;
    // The client whose finished message the instrument takes next: the first waiting after the
    // one it served last, in the order the clients came, so every waiting client has its turn.
    Client* nextInTurn(std::size_t instrument);
    // Carries out the finished messages each instrument is free for, its clients in turn; true if
    // any.
    bool carryOutWaiting();
    // False when the instrument is off the bus.
    bool carryOut(Client& client, const std::string& message);
    void deliverDueReplies();
    void serviceInstruments();
    // Drops the clients that are done with; true if any.
    bool dropFinishedClients();
    bool flush(Client& client);
    int msUntilNextReply() const;
    void drop(std::size_t index);

    // The work of one turn of the loop: rounds of carrying out messages, each at most this many
    // messages of one client.
    static constexpr int kRoundsPerTurn = 16;
    static constexpr std::size_t kMessagesPerTurn = 64;

    SimBench& bench_;
    double speed_;
    bool moreWork_ = false;  // the last turn left messages waiting
    std::vector<Endpoint> endpoints_;
    std::vector<int> listeners_;
    std::vector<Client> clients_;
    std::uint64_t nextClientId_ = 1;
    std::vector<std::uint64_t> lastServed_;  // per instrument, the client it took a message of last
};

}  // namespace sim
