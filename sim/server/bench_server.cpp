#include "sim/server/bench_server.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {
namespace {

// A client with this much sent and not yet carried out (no line feed, or a flood while its
// instrument is busy) is no SCPI client: it is dropped. So is one that leaves this much of its
// replies unread, or it would grow the server without bound.
constexpr std::size_t kLongestInput = 1024 * 1024;
constexpr std::size_t kLongestUnsentOutput = 1024 * 1024;

}  // namespace

namespace {

// A socket of `type` bound to a numeric address and port (0: a free one, given in `boundPort`),
// listening if it is a stream.
int BindTo(const std::string& address, std::uint16_t port, int type, std::uint16_t* boundPort)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = address + " port " + std::to_string(port);
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        throw std::runtime_error("\"" + address + "\" is no numeric IP address to listen on");
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
    const int on = 1;
    const bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                    ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 &&
                    (type != SOCK_STREAM || ::listen(fd, SOMAXCONN) == 0);
    const int error = errno;
    ::freeaddrinfo(found);
    if (!ok) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot listen on " + where + ": " + std::strerror(error));
    }
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    *boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                   : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
}

}  // namespace

int ListenOn(const std::string& address, std::uint16_t port, std::uint16_t* boundPort)
{
    return BindTo(address, port, SOCK_STREAM, boundPort);
}

int BindDatagramSocket(const std::string& address, std::uint16_t port)
{
    std::uint16_t bound = 0;
    return BindTo(address, port, SOCK_DGRAM, &bound);
}

BenchServer::BenchServer(SimBench& bench, const ServerOptions& options) : bench_(bench), speed_(options.speed)
{
    try {
        for (const std::string& resource : bench.presentResources()) {
            const auto offset = static_cast<std::uint16_t>(endpoints_.size());
            if (options.firstPort != 0 && options.firstPort + offset > 65535)
                throw std::runtime_error("too few ports above " + std::to_string(options.firstPort));
            const std::uint16_t port = options.firstPort == 0 ? 0 : static_cast<std::uint16_t>(options.firstPort + offset);
            Endpoint endpoint{resource, bench.find(resource)->identity(), 0};
            listeners_.push_back(ListenOn(options.listenAddress, port, &endpoint.port));
            endpoints_.push_back(std::move(endpoint));
            lastServed_.push_back(0);
        }
    } catch (...) {
        for (const int fd : listeners_)
            ::close(fd);
        throw;
    }
}

BenchServer::~BenchServer()
{
    for (const Client& client : clients_) {
        if (client.fd >= 0)
            ::close(client.fd);
    }
    for (const int fd : listeners_)
        ::close(fd);
}

void BenchServer::serve(const std::vector<int>& stopFds)
{
    std::vector<pollfd> watched;
    std::vector<std::size_t> watchedClients;
    for (;;) {
        watched.clear();
        watchedClients.clear();
        for (const int fd : stopFds)
            watched.push_back({fd, POLLIN, 0});
        for (const int fd : listeners_)
            watched.push_back({fd, POLLIN, 0});
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            if (clients_[i].fd < 0)
                continue;
            watched.push_back({clients_[i].fd, static_cast<short>(POLLIN | (clients_[i].output.empty() ? 0 : POLLOUT)), 0});
            watchedClients.push_back(i);
        }
        const int ready = ::poll(watched.data(), watched.size(), msUntilNextReply());
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
        for (std::size_t i = 0; ready > 0 && i < stopFds.size(); ++i) {
            if (watched[i].revents != 0)
                return;
        }
        const std::size_t firstListener = stopFds.size();
        const std::size_t firstClient = firstListener + listeners_.size();
        for (std::size_t w = firstClient; w < watched.size(); ++w) {
            const short events = watched[w].revents;
            Client& client = clients_[watchedClients[w - firstClient]];
            if ((events & (POLLIN | POLLHUP | POLLERR)) != 0)
                receive(client);
            if ((events & POLLOUT) != 0 && !flush(client))
                client.gone = true;
        }
        for (std::size_t l = 0; l < listeners_.size(); ++l) {
            if ((watched[firstListener + l].revents & POLLIN) != 0)
                accept(l);
        }
        serviceInstruments();
    }
}

void BenchServer::accept(std::size_t instrument)
{
    // Every connection waiting is taken at once: taking one a turn let the kernel's accept queue
    // overflow under a connect-per-command client, whose next connect then waited a second for
    // its SYN to be sent again.
    for (;;) {
        const int fd = ::accept4(listeners_[instrument], nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;  // none waits any more (or the client gave up before we took it)
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        clients_.push_back({.fd = fd, .instrument = instrument, .id = nextClientId_++});
    }
}

void BenchServer::receive(Client& client)
{
    char chunk[65536];
    const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (got <= 0) {
        // Gone: the messages it finished are still carried out, its half message is forgotten.
        ::close(client.fd);
        client.fd = -1;
        client.gone = true;
        return;
    }
    client.input.append(chunk, static_cast<std::size_t>(got));
    if (client.input.size() > kLongestInput)
        client.gone = true;
}

bool BenchServer::instrumentFree(std::size_t instrument) const
{
    for (const Client& c : clients_) {
        if (c.instrument != instrument || !c.awaitingReply)
            continue;
        const std::optional<std::int64_t> ready = bench_.replyReadyAtMs(endpoints_[instrument].resource);
        if (ready && *ready < SimInstrument::kNever)
            return false;
    }
    return true;
}

BenchServer::Client* BenchServer::nextInTurn(std::size_t instrument)
{
    Client* after = nullptr;  // the first waiting after the one served last
    Client* first = nullptr;  // the first waiting at all, for when none comes after
    for (Client& client : clients_) {
        const bool waiting = client.instrument == instrument && (!client.gone || client.fd < 0) &&
                             client.input.find('\n') != std::string::npos;
        if (!waiting)
            continue;
        if (client.id > lastServed_[instrument] && (after == nullptr || client.id < after->id))
            after = &client;
        if (first == nullptr || client.id < first->id)
            first = &client;
    }
    return after != nullptr ? after : first;
}

bool BenchServer::carryOutWaiting()
{
    bool carried = false;
    // An instrument takes a share of messages a turn, its clients in turn: the others, and the
    // stop signal, are seen between the shares, and a client that sends its next message at once
    // never keeps one that came after it waiting.
    for (std::size_t instrument = 0; instrument < endpoints_.size(); ++instrument) {
        for (std::size_t taken = 0; taken < kMessagesPerTurn && instrumentFree(instrument); ++taken) {
            Client* client = nextInTurn(instrument);
            if (client == nullptr)
                break;
            lastServed_[instrument] = client->id;
            const std::size_t end = client->input.find('\n');
            std::string message = client->input.substr(0, end + 1);
            client->input.erase(0, end + 1);
            // Many LAN clients end their messages with CR LF.
            if (message.size() >= 2 && message[message.size() - 2] == '\r')
                message.erase(message.size() - 2, 1);
            carried = true;
            if (!carryOut(*client, message))
                client->gone = true;
        }
    }
    return carried;
}

void BenchServer::serviceInstruments()
{
    // Dropping a client may free its instrument for the messages of others. A turn does a bounded
    // amount of work; what is left waits for the next turn, which then polls without waiting.
    moreWork_ = false;
    for (int round = 0; round < kRoundsPerTurn; ++round) {
        deliverDueReplies();
        const bool carried = carryOutWaiting();
        const bool dropped = dropFinishedClients();
        if (!carried && !dropped)
            return;
    }
    moreWork_ = true;
}

bool BenchServer::dropFinishedClients()
{
    // A client that left is forgotten once nothing it sent waits any more, its last reply
    // included: the instrument sends that one into the closed connection, as on a real socket,
    // instead of keeping it for the next client's message to interrupt.
    bool dropped = false;
    for (std::size_t i = clients_.size(); i-- > 0;) {
        const Client& c = clients_[i];
        if (c.gone && (c.fd >= 0 || (c.input.find('\n') == std::string::npos && !c.awaitingReply))) {
            drop(i);
            dropped = true;
        }
    }
    return dropped;
}

bool BenchServer::carryOut(Client& client, const std::string& message)
{
    const std::string& resource = endpoints_[client.instrument].resource;
    // A reply that never comes is dropped by the new message, as the instrument drops it.
    for (Client& other : clients_) {
        if (other.instrument == client.instrument)
            other.awaitingReply = false;
    }
    if (bench_.write(resource, message, visa::kDefaultTimeoutMs) == visa::VI_ERROR_NLISTENERS)
        return false;
    client.awaitingReply = bench_.replyReadyAtMs(resource).has_value();
    return true;
}

int BenchServer::msUntilNextReply() const
{
    if (moreWork_)
        return 0;
    std::int64_t soonest = -1;
    const std::int64_t now = bench_.clock().nowMs();
    for (const Client& client : clients_) {
        if (!client.awaitingReply)
            continue;
        const std::optional<std::int64_t> ready = bench_.replyReadyAtMs(endpoints_[client.instrument].resource);
        if (!ready || *ready >= SimInstrument::kNever)
            continue;
        const std::int64_t wait = std::max<std::int64_t>(*ready - now, 0);
        soonest = soonest < 0 ? wait : std::min(soonest, wait);
    }
    // In real milliseconds, one more as the clock counts whole ones.
    if (soonest < 0)
        return -1;
    const double realMs = static_cast<double>(soonest) / speed_;
    return static_cast<int>(std::min(realMs + 1, static_cast<double>(1 << 30)));
}

void BenchServer::deliverDueReplies()
{
    for (Client& client : clients_) {
        if (!client.awaitingReply)
            continue;
        const std::string& resource = endpoints_[client.instrument].resource;
        const std::optional<std::int64_t> ready = bench_.replyReadyAtMs(resource);
        if (!ready) {
            client.awaitingReply = false;
            continue;
        }
        if (*ready > bench_.clock().nowMs())
            continue;
        std::string reply;
        if (bench_.read(resource, &reply, 0) != visa::VI_SUCCESS)
            continue;
        client.awaitingReply = false;
        if (client.fd < 0)
            continue;  // it left without its reply
        client.output += reply;
        if (!flush(client) || client.output.size() > kLongestUnsentOutput)
            client.gone = true;
    }
}

bool BenchServer::flush(Client& client)
{
    while (!client.output.empty()) {
        const ssize_t sent = ::send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        client.output.erase(0, static_cast<std::size_t>(sent));
    }
    return true;
}

void BenchServer::drop(std::size_t index)
{
    if (clients_[index].fd >= 0)
        ::close(clients_[index].fd);
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace sim
