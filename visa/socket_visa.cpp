/*
 * Speaks line-based SCPI over raw TCP, ending each command with a line feed and reading replies up
 * to one. Sessions to the same host and port share one Connection, held in kept_, and with it the
 * receive buffer and the lost and replyMayCome flags. A read that times out sets replyMayCome, and
 * the next command then starts on a new connection, so a late answer cannot pass for its own.
 * Bytes dropped on the way are noted for takeDiscarded.
 */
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
// Room for a "*STB?" reply: a number of three digits at most, with its sign and line end.
constexpr std::size_t kStatusReplyCapacity = 16;

}  // namespace

SocketVisa::SocketVisa() : StreamVisa(VI_INTF_TCPIP, VI_ATTR_INTF_NUM) {}

SocketVisa::~SocketVisa()
{
    sessions_.clear();
}

// The descriptor belongs to the Connection and is closed when the last shared pointer to it goes.
// It is negative after a failed reconnect, when there is nothing to close.
SocketConnection::~SocketConnection()
{
    if (fd >= 0)
        ::close(fd);
}

namespace {

// The key for both kept_ and greetingMs_. The board number is left out, so TCPIP0 and TCPIP1 names
// for the same host and port share a connection and a greeting time.
std::string targetOf(const SocketResource& resource)
{
    return resource.host + ":" + resource.port;
}

}  // namespace

// Has to be called before the connection is made, as the time is looked up only when one is opened
// or reopened. A second call for the same target replaces the first value.
void SocketVisa::expectGreeting(const std::string& resource, std::uint32_t withinMs)
{
    if (const std::optional<SocketResource> target = parseSocketResource(resource))
        greetingMs_[targetOf(*target)] = withinMs;
}

// With 500 ms set, a greeting that arrives after 20 ms still keeps the caller for the full 500 ms.
// It ends sooner only if the wait gives up or the connection fails. What arrives is recorded as
// discarded.
void SocketVisa::dropGreeting(Connection& connection)
{
    const auto greeting = greetingMs_.find(connection.target);
    if (greeting == greetingMs_.end())
        return;
    // The whole time, as a greeting may come in pieces; the first message then starts clean.
    const Deadline deadline = DeadlineAfter(greeting->second);
    while (MsLeft(deadline) > 0) {
        if (!waker_.wait(connection.fd, POLLIN, deadline))
            break;
        if (failed(dropUnread(connection, greeting->second)))
            return;
    }
}

// Connecting is bounded by kDefaultTimeoutMs, not by the time-out of the session that asks for it.
int SocketVisa::connect(const SocketResource& address, ViStatus* status)
{
    return ConnectTcp(address.host, address.port, DeadlineAfter(kDefaultTimeoutMs), waker_, status);
}

// Replaces the socket inside the same Connection object, so every session sharing it carries on
// with the new one.
ViStatus SocketVisa::reconnect(Connection& connection, std::uint32_t timeoutMs)
{
    // Called for its side effects, so its result does not matter here: it notes and empties what
    // the old connection had delivered, which must not be read as coming from the new one.
    dropUnread(connection, timeoutMs);
    ::close(connection.fd);
    ViStatus status = VI_SUCCESS;
    connection.fd = connect(connection.address, &status);
    connection.replyMayCome = false;
    // Set afresh from the new descriptor, since dropUnread may just have marked the old connection
    // as lost.
    connection.lost = connection.fd < 0;
    if (connection.lost)
        return VI_ERROR_CONN_LOST;
    dropGreeting(connection);
    return VI_SUCCESS;
}

// Dropping what has arrived is enough when no reply is owed. After a timed-out read the answer may
// still be under way, and only a new connection is sure to keep it out.
ViStatus SocketVisa::makeReady(Connection& connection, std::uint32_t timeoutMs)
{
    return connection.replyMayCome ? reconnect(connection, timeoutMs) : dropUnread(connection, timeoutMs);
}

ViStatus SocketVisa::open(ViSession rm, const std::string& resource, std::uint32_t, std::uint32_t, ViSession* vi)
{
    *vi = VI_NULL;
    const CallWaker::Call call(waker_);
    if (!sessions_.isManager(rm))
        return VI_ERROR_INV_OBJECT;
    const std::optional<SocketResource> target = parseSocketResource(resource);
    if (!target)
        return VI_ERROR_INV_RSRC_NAME;

    // The subscript creates an empty entry for a new target, which is why a failed connect below
    // erases it again.
    std::shared_ptr<Connection>& connection = kept_[targetOf(*target)];
    // A lost connection is replaced in kept_ only. Sessions opened on the old one still hold it
    // and go on reporting VI_ERROR_CONN_LOST, so they have to be opened anew.
    if (!connection || connection->lost) {
        ViStatus status = VI_ERROR_RSRC_NFOUND;
        const int fd = connect(*target, &status);
        if (fd < 0) {
            kept_.erase(targetOf(*target));
            return status;
        }
        connection = std::make_shared<Connection>(*target, targetOf(*target), fd);
        dropGreeting(*connection);
    }

    *vi = sessions_.add(rm, target->board, connection);
    return VI_SUCCESS;
}

// Keeps the start of the dropped data up to kDiscardedKept bytes but counts all of it. With room
// for 10 bytes and 25 arriving, 10 are stored and 25 counted. Taking the minimum first keeps the
// unsigned subtraction from wrapping once the buffer is full.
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
    const Deadline deadline = DeadlineAfter(timeoutMs);
    char scratch[4096];
    for (;;) {
        // MSG_DONTWAIT makes this take only what is already here, so with an empty socket the
        // function returns without delay.
        const ssize_t got = ::recv(s.fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got > 0) {
            noteDiscarded(s, std::string_view(scratch, static_cast<std::size_t>(got)));
            if (MsLeft(deadline) == 0)
                return VI_ERROR_TMO;
            continue;
        }
        // A result of 0 means the peer has closed its end. The flag is shared, so all sessions on
        // this connection see the loss.
        if (got == 0 || (got < 0 && ConnectionGone(errno))) {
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
    Session* o = sessions_.session(vi);
    if (o == nullptr || o->link->discardedBytes == 0)
        return {};
    Connection& s = *o->link;
    std::string note = s.discarded;
    // The number is the total dropped, not just the part left out of the note.
    if (s.discardedBytes > s.discarded.size())
        note += "... (" + std::to_string(s.discardedBytes) + " bytes)";
    s.discarded.clear();
    s.discardedBytes = 0;
    return note;
}

ViStatus SocketVisa::clear(ViSession vi)
{
    const CallWaker::Call call(waker_);
    Session* s = sessions_.session(vi);
    if (s == nullptr)
        return VI_ERROR_INV_OBJECT;
    if (s->link->lost)
        return VI_ERROR_CONN_LOST;
    // A raw socket has no device clear of its own, so pending input and any reply still owed are
    // got rid of by starting a new connection.
    return reconnect(*s->link, s->timeoutMs);
}

ViStatus SocketVisa::writeAll(Connection& s, std::uint32_t timeoutMs, std::string_view command)
{
    static const char lineFeed = '\n';
    // Command and line feed go out through one sendmsg, without copying the command to append a
    // byte. The const_cast is needed because iovec has no const form; sending does not write to
    // the data.
    iovec parts[2] = {{const_cast<char*>(command.data()), command.size()},
                      {const_cast<char*>(&lineFeed), 1}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    const Deadline deadline = DeadlineAfter(timeoutMs);
    while (message.msg_iovlen > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error code; otherwise SIGPIPE
        // could end the process. MSG_DONTWAIT leaves the waiting to waker_, which respects the
        // deadline.
        const ssize_t sent = ::sendmsg(s.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!waker_.wait(s.fd, POLLOUT, deadline))
                    return VI_ERROR_TMO;
                continue;
            }
            s.lost = ConnectionGone(errno);
            return s.lost ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
        }
        auto left = static_cast<std::size_t>(sent);
        // Skips the parts sent in full, then moves into the one sent in part. For "*IDN?" and its
        // line feed, 7 bytes, a first send of 4 leaves 2 bytes of the command; a second send of 3
        // finishes both parts and ends the loop.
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

ViStatus SocketVisa::readStb(ViSession vi, std::uint16_t* statusByte)
{
    *statusByte = 0;
    std::string reply;
    const ViStatus status = queryLine(vi, "*STB?", &reply, kStatusReplyCapacity);
    if (failed(status))
        return status;
    // A reply that is no status byte becomes VI_ERROR_IO with the value 0, so callers must check
    // the status before trusting a 0.
    const std::optional<std::uint16_t> polled = StatusByteFromText(reply);
    *statusByte = polled.value_or(0);
    return polled ? VI_SUCCESS : VI_ERROR_IO;
}

ViStatus SocketVisa::printLine(ViSession vi, std::string_view command)
{
    const CallWaker::Call call(waker_);
    Session* s = sessions_.session(vi);
    if (s == nullptr)
        return VI_ERROR_INV_OBJECT;
    if (s->link->lost)
        return VI_ERROR_CONN_LOST;
    // Whatever arrived unread belongs to no message of ours: the answer to this one comes after.
    const ViStatus ready = makeReady(*s->link, s->timeoutMs);
    if (failed(ready))
        return ready;
    return writeAll(*s->link, s->timeoutMs, command);
}

ViStatus SocketVisa::readLine(ViSession vi, std::string* reply, std::size_t capacity)
{
    reply->clear();
    const CallWaker::Call call(waker_);
    Session* o = sessions_.session(vi);
    if (o == nullptr)
        return VI_ERROR_INV_OBJECT;
    Connection* s = o->link.get();
    if (s->lost)
        return VI_ERROR_CONN_LOST;
    const Deadline deadline = DeadlineAfter(o->timeoutMs);
    // Marks how far the buffer has been searched, so a long reply arriving in pieces is not
    // scanned from the start each time.
    std::size_t searched = 0;
    for (;;) {
        const std::size_t end = s->received.find('\n', searched);
        if (end != std::string::npos) {
            // One place is held back from capacity, and the line feed counts as part of the reply.
            // With capacity 16, "32\n" is returned whole as 3 bytes, while a line of 20 bytes is
            // cut to 15. The whole line leaves the buffer either way, so the cut part does not
            // turn up in the next read.
            const std::size_t kept = capacity > 0 ? std::min(end + 1, capacity - 1) : 0;
            reply->assign(s->received, 0, kept);
            s->received.erase(0, end + 1);
            // A complete line settles the debt of an earlier time-out, so the next command can
            // keep this connection.
            s->replyMayCome = false;
            return VI_SUCCESS;
        }
        searched = s->received.size();
        // The reply is a round trip away: wait first rather than ask the socket in vain. A peer
        // that keeps sending without a line feed still meets the deadline.
        if (MsLeft(deadline) == 0 || !waker_.wait(s->fd, POLLIN, deadline)) {
            s->replyMayCome = true;
            return VI_ERROR_TMO;
        }
        char chunk[4096];
        const ssize_t got = ::recv(s->fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            AcknowledgeAtOnce(s->fd);
            s->received.append(chunk, static_cast<std::size_t>(got));
            const std::size_t lineFeed = s->received.find('\n', searched);
            if (lineFeed == std::string::npos && s->received.size() > kLongestKeptMessage) {
                // The tail is cut but the search goes on from the cut, so the line feed is still
                // found when it comes and the shortened message is delivered as one line.
                s->received.resize(kLongestKeptMessage);
                searched = kLongestKeptMessage;
            }
            continue;
        }
        if (got == 0 || ConnectionGone(errno)) {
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
