#pragma once

#include "loopback_server.h"

#include <atomic>
#include <string>

namespace testing_support {

// A LAN gateway in front of one instrument's port, as many labs have: it serves one client at a
// time (a second connection waits in the listen queue until the first has left), first connects
// upstream and then greets each client `greetingDelayMs` after accepting it, and relays every byte
// both ways. Stopped when it goes out of scope.
class SerialGateway {
public:
    SerialGateway(int upstreamPort, std::string greeting = {}, int greetingDelayMs = 0);
    SerialGateway(const SerialGateway&) = delete;
    SerialGateway& operator=(const SerialGateway&) = delete;

    // "TCPIP0::127.0.0.1::<port>::SOCKET".
    std::string resource() const { return server_.resource(); }
    // How many clients it has served so far.
    int clientsServed() const { return served_; }

private:
    void serve();
    // Relays between the client and a new upstream connection until the client leaves.
    void relay(int client);

    int upstreamPort_;
    std::string greeting_;
    int greetingDelayMs_;
    std::atomic<int> served_{0};
    LoopbackServer server_{8};  // last: it stops serving before the members above go
};

}  // namespace testing_support
