/*
 * Passes bytes between a test's client and a server port on the loopback address. The constructor
 * hands serve() to server_, and serve() accepts a client, stays in relay() until that connection
 * is over, and only then accepts the next. Both loops also poll the server's stop descriptor
 * without a time-out, so a stop wakes them even when no data moves.
 */
#include "serial_gateway.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

SerialGateway::SerialGateway(int upstreamPort, std::string greeting, int greetingDelayMs)
    : upstreamPort_(upstreamPort), greeting_(std::move(greeting)), greetingDelayMs_(greetingDelayMs)
{
    server_.start([this] { serve(); });
}

void SerialGateway::serve()
{
    for (;;) {
        pollfd waiting[2] = {{server_.listener(), POLLIN, 0}, {server_.stopFd(), POLLIN, 0}};
        if (::poll(waiting, 2, -1) <= 0 || waiting[1].revents != 0)
            return;
        const int client = ::accept4(server_.listener(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        relay(client);
        ::close(client);
        // Counted once relay() has returned, so a client still connected is not included, while
        // one whose upstream connection failed is.
        ++served_;
    }
}

void SerialGateway::relay(int client)
{
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(upstreamPort_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(upstream);
        return;
    }
    const int on = 1;
    ::setsockopt(upstream, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Bytes the client sends during the delay wait in its socket and are relayed only after the
    // greeting.
    if (!greeting_.empty()) {
        if (greetingDelayMs_ > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(greetingDelayMs_));
        (void)::send(client, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
    }
    for (;;) {
        pollfd p[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {server_.stopFd(), POLLIN, 0}};
        if (::poll(p, 3, -1) <= 0 || p[2].revents != 0)
            break;
        char chunk[4096];
        // A hang-up or error sets revents too; recv then returns 0 or less once the remaining data
        // is read, which ends the relay.
        if (p[0].revents != 0) {
            const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
            if (got <= 0 || ::send(upstream, chunk, static_cast<std::size_t>(got), MSG_NOSIGNAL) < 0)
                break;
        }
        if (p[1].revents != 0) {
            const ssize_t got = ::recv(upstream, chunk, sizeof chunk, 0);
            if (got <= 0 || ::send(client, chunk, static_cast<std::size_t>(got), MSG_NOSIGNAL) < 0)
                break;
        }
    }
    ::close(upstream);
}

}  // namespace testing_support
