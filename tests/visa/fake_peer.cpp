/*
 * Plays a line-based peer from a callback, on the server's own thread. The constructor starts an
 * accept loop that handles clients one after another. For each client it sends the greeting, then
 * cuts the incoming bytes into lines and sends back whatever the callback returns. A client that
 * goes makes way for the next; a stop or ten silent seconds ends the whole loop.
 */
#include "fake_peer.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

FakePeer::FakePeer(Answer answer, std::string greeting, std::string babble)
    : answer_(std::move(answer)), greeting_(std::move(greeting)), babble_(std::move(babble))
{
    server_.start([this] { serve(); });
}

void FakePeer::serve()
{
    for (;;) {
        const int client = server_.nextClient();
        if (client < 0)
            return;
        ++clients_;
        if (!serveClient(client))
            return;
    }
}

bool FakePeer::serveClient(int client)
{
    if (!greeting_.empty())
        ::send(client, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
    greeted_ = true;
    std::string input;
    bool babbling = false;
    for (;;) {
        // While babbling, it sends as fast as the client takes it.
        pollfd p[2] = {{client, static_cast<short>(POLLIN | (babbling ? POLLOUT : 0)), 0},
                       {server_.stopFd(), POLLIN, 0}};
        const int ready = ::poll(p, 2, 10000);
        if (ready <= 0 || p[1].revents != 0) {
            ::close(client);
            return false;  // ten seconds without a word, or the test is over
        }
        // MSG_DONTWAIT keeps a client that has stopped reading from blocking this thread, which
        // must get back to poll to see the stop descriptor. A full buffer is therefore no error.
        if ((p[0].revents & POLLOUT) != 0 &&
            ::send(client, babble_.data(), babble_.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN &&
            errno != EWOULDBLOCK)
            break;
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        char chunk[4096];
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        input.append(chunk, static_cast<std::size_t>(got));
        // One recv may bring several lines or part of one: "a\nb" answers "a" and leaves "b" for
        // the next bytes.
        for (std::size_t end = input.find('\n'); end != std::string::npos; end = input.find('\n')) {
            const std::string reply = answer_(input.substr(0, end));
            input.erase(0, end + 1);
            if (!reply.empty())
                ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            babbling = !babble_.empty();
        }
    }
    ::close(client);
    return true;
}

}  // namespace testing_support
