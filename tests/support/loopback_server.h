#pragma once

#include <functional>
#include <string>
#include <thread>

namespace testing_support {

// A TCP listener on the loopback address, at a port the system chooses, served by a thread of
// its own until the server is destroyed: the stand-in for a peer on the LAN. The serving function
// watches `stopFd()` with its sockets; it becomes readable when the server is being destroyed,
// which then waits for the function to return.
class LoopbackServer {
public:
    explicit LoopbackServer(int backlog);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void start(std::function<void()> serve);

    int listener() const { return listener_; }
    // The next client, waited for up to ten seconds; -1 when none came or the server is stopping.
    int nextClient() const;
    int stopFd() const { return stopPipe_[0]; }
    int port() const { return port_; }
    // "TCPIP0::127.0.0.1::<port>::SOCKET".
    std::string resource() const;

private:
    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace testing_support
