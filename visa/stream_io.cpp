/*
 * Opens non-blocking TCP connections and gives stream calls a deadline and a way to be cut off.
 * One deadline passes through every wait, so retries and further addresses share its time. A Call
 * must be alive around the waits for cancel() to reach them: cancel() writes the eventfd, wait()
 * polls it, and the last Call to end empties it.
 */
#include "visa/stream_io.h"

#include "platform/text.h"

#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace visa {
namespace {

// The caller owns the descriptor returned; each failure after the socket exists closes it first.
int connectTo(const addrinfo& address, Deadline deadline, const CallWaker& waker, ViStatus* status)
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
            // A cancelled wait also returns false, so it is reported as a time-out too.
            if (!waker.wait(fd, POLLOUT, deadline)) {
                ::close(fd);
                *status = VI_ERROR_TMO;
                return -1;
            }
            // Writability only says that the attempt has ended. SO_ERROR replaces EINPROGRESS with
            // its outcome, 0 when connected.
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

}  // namespace

Deadline DeadlineAfter(std::uint32_t timeoutMs)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

int MsLeft(Deadline deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Part milliseconds are cut off, so 0.9 ms left gives 0 and poll returns at once. The cap,
    // about 12 days, keeps the value within an int.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

bool ConnectionGone(int error)
{
    return error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == ETIMEDOUT || error == EIO;
}

CallWaker::CallWaker() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CallWaker::~CallWaker()
{
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

CallWaker::Call::Call(CallWaker& waker) : waker_(waker)
{
    const std::lock_guard lock(waker_.mutex_);
    // Calls may nest: an inner one ending takes the depth from 2 to 1 and leaves a pending wake
    // for the outer.
    ++waker_.depth_;
}

CallWaker::Call::~Call()
{
    const std::lock_guard lock(waker_.mutex_);
    if (--waker_.depth_ > 0)
        return;
    // A wake that came too late for this call must not cut off the next one.
    std::uint64_t wakes = 0;
    // One read takes the eventfd's whole count; the next fails because the descriptor is
    // non-blocking, which ends the loop.
    while (::read(waker_.wakeFd_, &wakes, sizeof wakes) > 0) {
    }
}

void CallWaker::cancel()
{
    const std::lock_guard lock(mutex_);
    // The mutex keeps this check and the write together, so the last Call cannot empty the eventfd
    // between them.
    if (depth_ == 0)
        return;
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

bool CallWaker::wait(int fd, short events, Deadline deadline) const
{
    for (;;) {
        pollfd p[2] = {{fd, events, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(p, 2, MsLeft(deadline));
        // The wake wins over a ready stream and is not consumed here, so later waits of the same
        // call end at once too.
        if (ready == 0 || (ready > 0 && (p[1].revents & POLLIN) != 0))
            return false;
        if (ready > 0)
            return true;
        if (errno != EINTR)
            return true;  // the call that follows reports the error
    }
}

int ConnectTcp(const std::string& host, const std::string& port, Deadline deadline, const CallWaker& waker,
               ViStatus* status)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    *status = VI_ERROR_RSRC_NFOUND;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses) != 0)
        return -1;
    int fd = -1;
    // Stops at the first address that connects; otherwise the status is that of the last one
    // tried.
    for (const addrinfo* a = addresses; a != nullptr && fd < 0; a = a->ai_next)
        fd = connectTo(*a, deadline, waker, status);
    ::freeaddrinfo(addresses);
    return fd;
}

void AcknowledgeAtOnce(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

std::optional<std::uint16_t> StatusByteFromText(std::string_view reply)
{
    const std::optional<long long> value = platform::parseInteger(reply);
    // Checked before narrowing, which would turn 65600 into 64.
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

}  // namespace visa
