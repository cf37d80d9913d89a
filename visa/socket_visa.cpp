#include "visa/socket_visa.h"

#include "visa/resource_name.h"

#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace visa {
namespace {

// A reply without its line feed is kept up to this length; the rest of it is read and dropped,
// so a peer that never ends its message cannot fill memory.
constexpr std::size_t kLongestKeptMessage = 64 * 1024;

using Deadline = std::chrono::steady_clock::time_point;

Deadline deadlineAfter(std::uint32_t timeoutMs)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

int msLeft(Deadline deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

bool connectionGone(int error) { return error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == ETIMEDOUT; }

}  // namespace

class SocketVisa::Call {
public:
    explicit Call(SocketVisa& visa) : visa_(visa)
    {
        const std::lock_guard lock(visa_.callMutex_);
        ++visa_.callDepth_;
    }
    ~Call()
    {
        const std::lock_guard lock(visa_.callMutex_);
        if (--visa_.callDepth_ > 0)
            return;
        // A wake that came too late for this call must not cut off the next one.
        std::uint64_t wakes = 0;
        while (::read(visa_.wakeFd_, &wakes, sizeof wakes) > 0) {
        }
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    SocketVisa& visa_;
};

SocketVisa::SocketVisa() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void SocketVisa::cancelPending()
{
    const std::lock_guard lock(callMutex_);
    if (callDepth_ == 0)
        return;
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

bool SocketVisa::waitFor(int fd, short events, Deadline deadline) const
{
    for (;;) {
        pollfd p[2] = {{fd, events, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(p, 2, msLeft(deadline));
        if (ready == 0 || (ready > 0 && (p[1].revents & POLLIN) != 0))
            return false;
        if (ready > 0)
            return true;
        if (errno != EINTR)
            return true;  // the call that follows reports the error
    }
}

int SocketVisa::connectTo(const addrinfo& address, Deadline deadline, ViStatus* status) const
{
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        *status = VI_ERROR_SYSTEM_ERROR;
        return -1;
    }
    int error = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            if (!waitFor(fd, POLLOUT, deadline)) {
                ::close(fd);
                *status = VI_ERROR_TMO;
                return -1;
            }
            socklen_t size = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        }
    }
    if (error != 0) {
        ::close(fd);
        *status = VI_ERROR_RSRC_NFOUND;
        return -1;
    }
    // A query is a short write followed by a read: Nagle's algorithm would hold the write back
    // for the acknowledgement of the last one and cost about 40 ms a query.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    *status = VI_SUCCESS;
    return fd;
}

SocketVisa::~SocketVisa()
{
    objects_.clear();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

SocketVisa::Connection::~Connection()
{
    if (fd >= 0)
        ::close(fd);
}

namespace {

std::string targetOf(const SocketResource& resource)
{
    return resource.host + ":" + resource.port;
}

}  // namespace

void SocketVisa::expectGreeting(const std::string& resource, std::uint32_t withinMs)
{
    if (const std::optional<SocketResource> target = parseSocketResource(resource))
        greetingMs_[targetOf(*target)] = withinMs;
}

std::shared_ptr<SocketVisa::Connection> SocketVisa::openConnection(const std::string& target) const
{
    for (const auto& [handle, object] : objects_) {
        if (object.connection && object.connection->target == target && !object.connection->lost)
            return object.connection;
    }
    return nullptr;
}

void SocketVisa::dropGreeting(Connection& connection, std::uint32_t withinMs)
{
    // The whole time, as a greeting may come in pieces; the first message then starts clean.
    const Deadline deadline = deadlineAfter(withinMs);
    while (msLeft(deadline) > 0) {
        if (!waitFor(connection.fd, POLLIN, deadline))
            break;
        if (failed(dropUnread(connection, withinMs)))
            return;
    }
}

SocketVisa::Object* SocketVisa::session(ViSession vi)
{
    const auto it = objects_.find(vi);
    return it != objects_.end() && it->second.isSession ? &it->second : nullptr;
}

ViStatus SocketVisa::openDefaultRM(ViSession* rm)
{
    *rm = nextHandle_++;
    objects_.emplace(*rm, Object{});
    return VI_SUCCESS;
}

ViStatus SocketVisa::findRsrc(ViSession rm, const std::string&, ViFindList* list, std::uint32_t* count,
                              std::string* first)
{
    *list = VI_NULL;
    *count = 0;
    first->clear();
    const auto it = objects_.find(rm);
    if (it == objects_.end() || it->second.isSession)
        return VI_ERROR_INV_OBJECT;
    return VI_ERROR_RSRC_NFOUND;
}

ViStatus SocketVisa::findNext(ViFindList, std::string* next)
{
    next->clear();
    return VI_ERROR_INV_OBJECT;
}

ViStatus SocketVisa::open(ViSession rm, const std::string& resource, std::uint32_t, std::uint32_t, ViSession* vi)
{
    *vi = VI_NULL;
    const Call call(*this);
    const auto manager = objects_.find(rm);
    if (manager == objects_.end() || manager->second.isSession)
        return VI_ERROR_INV_OBJECT;
    const std::optional<SocketResource> target = parseSocketResource(resource);
    if (!target)
        return VI_ERROR_INV_RSRC_NAME;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    std::shared_ptr<Connection> connection = openConnection(targetOf(*target));
    if (!connection) {
        if (::getaddrinfo(target->host.c_str(), target->port.c_str(), &hints, &addresses) != 0)
            return VI_ERROR_RSRC_NFOUND;
        const Deadline deadline = deadlineAfter(kDefaultTimeoutMs);
        ViStatus status = VI_ERROR_RSRC_NFOUND;
        int fd = -1;
        for (const addrinfo* a = addresses; a != nullptr && fd < 0; a = a->ai_next)
            fd = connectTo(*a, deadline, &status);
        ::freeaddrinfo(addresses);
        if (fd < 0)
            return status;
        connection = std::make_shared<Connection>(targetOf(*target), fd);
        if (const auto greeting = greetingMs_.find(connection->target); greeting != greetingMs_.end())
            dropGreeting(*connection, greeting->second);
    }

    *vi = nextHandle_++;
    objects_.emplace(*vi, Object{.isSession = true, .parent = rm, .board = target->board, .connection = connection});
    return VI_SUCCESS;
}

ViStatus SocketVisa::close(ViObject handle)
{
    const auto it = objects_.find(handle);
    if (it == objects_.end())
        return VI_ERROR_INV_OBJECT;
    if (!it->second.isSession) {
        // Closing a resource manager closes every session opened through it.
        std::erase_if(objects_, [handle](const auto& child) { return child.second.parent == handle; });
    }
    objects_.erase(handle);
    return VI_SUCCESS;
}

ViStatus SocketVisa::getAttribute(ViObject handle, ViAttr attribute, ViAttrState* value)
{
    Object* s = session(handle);
    if (s == nullptr)
        return VI_ERROR_INV_OBJECT;
    switch (attribute) {
    case VI_ATTR_TMO_VALUE:
        *value = s->timeoutMs;
        return VI_SUCCESS;
    case VI_ATTR_INTF_TYPE:
        *value = VI_INTF_TCPIP;
        return VI_SUCCESS;
    case VI_ATTR_INTF_NUM:
        *value = static_cast<ViAttrState>(s->board);
        return VI_SUCCESS;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus SocketVisa::setAttribute(ViObject handle, ViAttr attribute, ViAttrState value)
{
    Object* s = session(handle);
    if (s == nullptr)
        return VI_ERROR_INV_OBJECT;
    if (attribute != VI_ATTR_TMO_VALUE)
        return VI_ERROR_NSUP_ATTR;
    if (value > 0xFFFFFFFFu)
        return VI_ERROR_NSUP_ATTR_STATE;
    s->timeoutMs = static_cast<std::uint32_t>(value);
    return VI_SUCCESS;
}

ViStatus SocketVisa::statusDesc(ViObject, ViStatus status, std::string* text)
{
    *text = describeStatus(status);
    return VI_SUCCESS;
}

void SocketVisa::noteDiscarded(Connection& s, std::string_view data)
{
    const std::size_t room = kDiscardedKept - std::min(kDiscardedKept, s.discarded.size());
    s.discarded.append(data.substr(0, room));
    s.discardedBytes += data.size();
}

ViStatus SocketVisa::dropUnread(Connection& s, std::uint32_t timeoutMs)
{
    noteDiscarded(s, s.received);
    s.received.clear();
    // A peer that never stops sending cannot hold the caller past the session's time-out.
    const Deadline deadline = deadlineAfter(timeoutMs);
    char scratch[4096];
    for (;;) {
        const ssize_t got = ::recv(s.fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got > 0) {
            noteDiscarded(s, std::string_view(scratch, static_cast<std::size_t>(got)));
            if (msLeft(deadline) == 0)
                return VI_ERROR_TMO;
            continue;
        }
        if (got == 0 || (got < 0 && connectionGone(errno))) {
            s.lost = true;
            return VI_ERROR_CONN_LOST;
        }
        if (errno == EINTR)
            continue;
        return VI_SUCCESS;  // EAGAIN: nothing more has arrived
    }
}

std::string SocketVisa::takeDiscarded(ViSession vi)
{
    Object* o = session(vi);
    if (o == nullptr || o->connection->discardedBytes == 0)
        return {};
    Connection& s = *o->connection;
    std::string note = s.discarded;
    if (s.discardedBytes > s.discarded.size())
        note += "... (" + std::to_string(s.discardedBytes) + " bytes)";
    s.discarded.clear();
    s.discardedBytes = 0;
    return note;
}

ViStatus SocketVisa::clear(ViSession vi)
{
    const Call call(*this);
    Object* s = session(vi);
    if (s == nullptr)
        return VI_ERROR_INV_OBJECT;
    if (s->connection->lost)
        return VI_ERROR_CONN_LOST;
    return dropUnread(*s->connection, s->timeoutMs);
}

ViStatus SocketVisa::writeAll(Connection& s, std::uint32_t timeoutMs, std::string_view command)
{
    static const char lineFeed = '\n';
    iovec parts[2] = {{const_cast<char*>(command.data()), command.size()},
                      {const_cast<char*>(&lineFeed), 1}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    const Deadline deadline = deadlineAfter(timeoutMs);
    while (message.msg_iovlen > 0) {
        const ssize_t sent = ::sendmsg(s.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!waitFor(s.fd, POLLOUT, deadline))
                    return VI_ERROR_TMO;
                continue;
            }
            s.lost = connectionGone(errno);
            return s.lost ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
        }
        auto left = static_cast<std::size_t>(sent);
        while (message.msg_iovlen > 0 && left >= message.msg_iov->iov_len) {
            left -= message.msg_iov->iov_len;
            ++message.msg_iov;
            --message.msg_iovlen;
        }
        if (message.msg_iovlen > 0) {
            message.msg_iov->iov_base = static_cast<char*>(message.msg_iov->iov_base) + left;
            message.msg_iov->iov_len -= left;
        }
    }
    return VI_SUCCESS;
}

ViStatus SocketVisa::printLine(ViSession vi, std::string_view command)
{
    const Call call(*this);
    Object* s = session(vi);
    if (s == nullptr)
        return VI_ERROR_INV_OBJECT;
    if (s->connection->lost)
        return VI_ERROR_CONN_LOST;
    // Whatever arrived unread belongs to no message of ours: the answer to this one comes after.
    const ViStatus dropped = dropUnread(*s->connection, s->timeoutMs);
    if (failed(dropped))
        return dropped;
    return writeAll(*s->connection, s->timeoutMs, command);
}

ViStatus SocketVisa::queryLine(ViSession vi, std::string_view command, std::string* reply, std::size_t capacity)
{
    reply->clear();
    const Call call(*this);
    const ViStatus written = printLine(vi, command);
    if (failed(written))
        return written;
    return readLine(vi, reply, capacity);
}

ViStatus SocketVisa::readLine(ViSession vi, std::string* reply, std::size_t capacity)
{
    reply->clear();
    const Call call(*this);
    Object* o = session(vi);
    if (o == nullptr)
        return VI_ERROR_INV_OBJECT;
    Connection* s = o->connection.get();
    if (s->lost)
        return VI_ERROR_CONN_LOST;
    const Deadline deadline = deadlineAfter(o->timeoutMs);
    std::size_t searched = 0;
    for (;;) {
        const std::size_t end = s->received.find('\n', searched);
        if (end != std::string::npos) {
            const std::size_t kept = capacity > 0 ? std::min(end + 1, capacity - 1) : 0;
            reply->assign(s->received, 0, kept);
            s->received.erase(0, end + 1);
            return VI_SUCCESS;
        }
        searched = s->received.size();
        // The reply is a round trip away: wait first rather than ask the socket in vain. A peer
        // that keeps sending without a line feed still meets the deadline.
        if (msLeft(deadline) == 0 || !waitFor(s->fd, POLLIN, deadline))
            return VI_ERROR_TMO;
        char chunk[4096];
        const ssize_t got = ::recv(s->fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            s->received.append(chunk, static_cast<std::size_t>(got));
            const std::size_t lineFeed = s->received.find('\n', searched);
            if (lineFeed == std::string::npos && s->received.size() > kLongestKeptMessage) {
                s->received.resize(kLongestKeptMessage);
                searched = kLongestKeptMessage;
            }
            continue;
        }
        if (got == 0 || connectionGone(errno)) {
            s->lost = true;
            return VI_ERROR_CONN_LOST;
        }
        if (errno == EINTR)
            continue;
        // What has come so far stays for the next read, which may wait on for the rest.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return VI_ERROR_IO;
    }
}

}  // namespace visa
