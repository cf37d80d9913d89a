/*
 * Binds a loopback listener on construction, runs the caller's function on one thread, and signals
 * it to stop by closing a pipe.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

LoopbackServer::LoopbackServer(int backlog)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, backlog);
    // The bind asked for port 0, so the assigned port must be read back.
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    if (::pipe(stopPipe_) != 0)
        stopPipe_[0] = stopPipe_[1] = -1;
}

LoopbackServer::~LoopbackServer()
{
    // Closing the write end hangs up the read end, waking a poll without writing a byte.
    if (stopPipe_[1] >= 0)
        ::close(stopPipe_[1]);
    // The thread may still be using the read end and the listener, so both stay open until it
    // returns.
    if (thread_.joinable())
        thread_.join();
    if (stopPipe_[0] >= 0)
        ::close(stopPipe_[0]);
    ::close(listener_);
}

void LoopbackServer::start(std::function<void()> serve)
{
    thread_ = std::thread(std::move(serve));
}

int LoopbackServer::nextClient() const
{
    pollfd waitAccept[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // A hang-up may set POLLHUP without POLLIN, so any event means stop, even with a client
    // waiting.
    if (::poll(waitAccept, 2, 10000) <= 0 || waitAccept[1].revents != 0)
        return -1;
    return ::accept(listener_, nullptr, nullptr);
}

std::string LoopbackServer::resource() const
{
    return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET";
}

}  // namespace testing_support
