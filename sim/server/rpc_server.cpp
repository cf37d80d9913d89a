/*
 * Serves RPC over streams and datagrams from a single poll loop. Each turn takes new connections,
 * answers datagrams, moves bytes for the connections that are ready, then lets work() carry every
 * live connection's calls from record to reply. A service may put off a stream's call by returning
 * no reply; the call stays in the connection and is offered again on later turns. Connections are
 * only marked `gone` along the way and are closed and erased at the end of the turn, so indexes
 * and references hold until then.
 */
#include "sim/server/rpc_server.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {
namespace {

// Work of one turn, so that one busy client never keeps the others (or the stop) waiting.
constexpr int kCallsPerTurn = 16;
constexpr int kAcceptsPerTurn = 256;
constexpr int kDatagramsPerTurn = 16;
// Larger than the biggest UDP payload, so a datagram is never cut short; for a stream it is just
// the most read in one turn.
constexpr std::size_t kChunk = 65536;

}  // namespace

bool RpcServer::stalls(const Connection& c)
{
    // A call that waits for its reply is no stall, nor is the start of the next call behind it.
    return (!c.pending && c.reader.inRecord()) || !c.output.empty();
}

namespace {

}  // namespace

// Connections still open when serve() returned are closed here, without a closed() call to their
// service.
RpcServer::~RpcServer()
{
    for (const Connection& connection : connections_)
        ::close(connection.fd);
    for (const Endpoint& endpoint : listeners_)
        ::close(endpoint.fd);
    for (const Endpoint& endpoint : datagrams_)
        ::close(endpoint.fd);
}

// The server owns `fd` from here on and closes it in its destructor. The service is kept by
// address, so it must outlive the serving. The descriptor must be non-blocking, because accept()
// goes on until accept4 fails.
void RpcServer::addStreamListener(int fd, RpcService& service)
{
    listeners_.push_back({fd, &service});
}

void RpcServer::addDatagramSocket(int fd, RpcService& service)
{
    datagrams_.push_back({fd, &service});
}

void RpcServer::serve(const std::vector<int>& stopFds)
{
    std::vector<pollfd> watched;
    for (;;) {
        // The order of the groups is a contract: stop descriptors, listeners, datagram sockets,
        // connections. The results below are matched to their owners by position alone.
        watched.clear();
        for (const int fd : stopFds)
            watched.push_back({fd, POLLIN, 0});
        for (const Endpoint& endpoint : listeners_)
            watched.push_back({endpoint.fd, POLLIN, 0});
        for (const Endpoint& endpoint : datagrams_)
            watched.push_back({endpoint.fd, POLLIN, 0});
        for (const Connection& c : connections_) {
            // A connection is read only when it has nothing else to do: what it may hold is one
            // record and one reply.
            const bool reads = !c.pending && c.output.empty() && !c.reader.hasRecord();
            // POLLRDHUP is asked for even when POLLIN is not, so a client that leaves while its
            // call waits is still noticed.
            watched.push_back({c.fd, static_cast<short>(POLLRDHUP | (reads ? POLLIN : 0) | (c.output.empty() ? 0 : POLLOUT)), 0});
        }
        const int ready = ::poll(watched.data(), watched.size(), msUntilNextDeadline());
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
        // Stops are looked at before any other work, so a stop ends the loop without starting new
        // calls.
        for (std::size_t i = 0; ready > 0 && i < stopFds.size(); ++i) {
            if (watched[i].revents != 0)
                return;
        }
        std::size_t w = stopFds.size();
        for (const Endpoint& endpoint : listeners_) {
            if ((watched[w++].revents & POLLIN) != 0)
                accept(endpoint);
        }
        for (const Endpoint& endpoint : datagrams_) {
            if ((watched[w++].revents & POLLIN) != 0)
                answerDatagrams(endpoint);
        }
        // accept() may have added connections since the poll. They sit at the end with no entry in
        // `watched`, so only the polled ones are matched here.
        const std::size_t watchedConnections = watched.size() - w;
        for (std::size_t i = 0; i < watchedConnections; ++i) {
            Connection& c = connections_[i];
            const short events = watched[w + i].revents;
            // Reading goes first when both are reported: a client's last bytes may arrive together
            // with its hang-up, and recv reports the end itself later.
            if ((events & POLLIN) != 0)
                receive(c);
            else if ((events & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
                c.gone = true;  // it left while its call waits or its reply is unread
            if ((events & POLLOUT) != 0 && !c.gone)
                flush(c);
        }
        const SteadyTime now = std::chrono::steady_clock::now();
        // Every connection gets its turn, not only those with events: a waiting call may have come
        // due, or records may be left from the last turn.
        for (Connection& c : connections_) {
            if (!c.gone)
                work(c);
            if (stalls(c) && now - c.lastProgress > longestStall_)
                c.gone = true;
        }
        // Going backwards, an erase only shifts connections that were already looked at.
        for (std::size_t i = connections_.size(); i-- > 0;) {
            if (!connections_[i].gone)
                continue;
            ::close(connections_[i].fd);
            connections_[i].service->closed(connections_[i].id);
            connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void RpcServer::accept(const Endpoint& listener)
{
    for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
        const int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Sends small replies at once instead of holding them back to be joined with later data.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connections_.push_back({.fd = fd,
                                .id = nextConnection_++,
                                .service = listener.service,
                                .reader = RpcRecordReader(longestRecord_),
                                .lastProgress = std::chrono::steady_clock::now()});
    }
}

void RpcServer::answerDatagrams(const Endpoint& socket)
{
    // MSG_DONTWAIT ends the loop early when the queue is empty; past 16 datagrams, the next poll
    // reports the socket again.
    for (int taken = 0; taken < kDatagramsPerTurn; ++taken) {
        std::string datagram(kChunk, '\0');
        sockaddr_storage from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got = ::recvfrom(socket.fd, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0)
            return;
        datagram.resize(static_cast<std::size_t>(got));
        std::optional<RpcCall> call = ParseRpcCall(datagram);
        // A datagram that is no RPC call is skipped without an answer, while on a stream the same
        // would end the connection.
        if (!call)
            continue;
        call->arrived = std::chrono::steady_clock::now();
        SteadyTime retryBy{};
        // A datagram's call cannot wait: there is no connection to answer it on later.
        const std::optional<std::string> reply = socket.service->answer(0, *call, &retryBy);
        if (reply)
            ::sendto(socket.fd, reply->data(), reply->size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), fromSize);
    }
}

void RpcServer::receive(Connection& c)
{
    char chunk[kChunk];
    const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // Zero bytes means the client closed its side. The test comes before feed(), so a negative
    // count is never turned into a size.
    if (got <= 0 || !c.reader.feed(std::string_view(chunk, static_cast<std::size_t>(got)))) {
        c.gone = true;
        return;
    }
    c.lastProgress = std::chrono::steady_clock::now();
}

// Sends as much as the socket takes. What is left stays in `output`, and the loop then watches for
// POLLOUT.
void RpcServer::flush(Connection& c)
{
    while (!c.output.empty()) {
        // Without MSG_NOSIGNAL, sending to a client that has left would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t sent = ::send(c.fd, c.output.data(), c.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            c.gone = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            return;
        }
        c.output.erase(0, static_cast<std::size_t>(sent));
        // Any bytes taken restart the stall time, so a slow reader is kept and only one that takes
        // nothing is dropped.
        c.lastProgress = std::chrono::steady_clock::now();
    }
    c.output.shrink_to_fit();
}

// Moves one connection forward: send the old reply, take the next record, ask the service, queue
// the new reply. The next call starts only when the previous reply is fully sent, which keeps
// replies in order. A reply made in the last pass is sent on a later turn.
void RpcServer::work(Connection& c)
{
    for (int calls = 0; calls < kCallsPerTurn && !c.gone; ++calls) {
        if (!c.output.empty()) {
            flush(c);
            if (!c.output.empty())
                return;
        }
        if (!c.pending) {
            if (!c.reader.hasRecord())
                return;
            Pending next{c.reader.takeRecord(), {}, 0, {}};
            std::optional<RpcCall> call = ParseRpcCall(next.record);
            if (!call) {
                c.gone = true;  // no RPC client
                return;
            }
            next.call = *call;
            next.call.arrived = std::chrono::steady_clock::now();
            // An offset outlives moves of the record, where a view might not. A 56-byte record
            // with 16 bytes of arguments gives 40.
            next.argumentsAt = next.record.size() - call->arguments.size();
            c.pending = std::move(next);
        }
        // Connections move as others come: the arguments are found afresh in the record each time.
        c.pending->call.arguments = std::string_view(c.pending->record).substr(c.pending->argumentsAt);
        // With no reply, the call is kept and asked again on every turn, also before `retryBy` if
        // another client wakes the loop. The service must therefore bear repeated calls, and must
        // set `retryBy`: left at its zero value it is long past, and the poll would not wait at
        // all.
        std::optional<std::string> reply = c.service->answer(c.id, c.pending->call, &c.pending->retryBy);
        if (!reply)
            return;
        c.pending.reset();
        c.output = RpcRecord(*reply);
        // The stall time for an unread reply counts from here, not from the request, which may
        // have waited long for its answer.
        c.lastProgress = std::chrono::steady_clock::now();
    }
}

// Gives the poll timeout: the time to the earliest retry, leftover record or stall limit, or -1 to
// wait for events alone.
int RpcServer::msUntilNextDeadline() const
{
    const SteadyTime now = std::chrono::steady_clock::now();
    std::optional<SteadyTime> soonest;
    const auto consider = [&](SteadyTime t) { soonest = soonest ? std::min(*soonest, t) : t; };
    for (const Connection& c : connections_) {
        if (c.pending)
            consider(c.pending->retryBy);
        else if (c.reader.hasRecord())
            consider(now);  // a turn's share of calls left
        if (stalls(c))
            consider(c.lastProgress + longestStall_);
    }
    if (!soonest)
        return -1;
    // The cast drops fractions: 2.7 ms becomes 2, and waiting just that would wake the loop too
    // early. With one added it waits 3; a deadline 5 ms past gives -4, raised to 0.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*soonest - now).count();
    // One more, as the wait counts whole milliseconds.
    return static_cast<int>(std::clamp<std::int64_t>(ms + 1, 0, 1 << 30));
}

}  // namespace sim
