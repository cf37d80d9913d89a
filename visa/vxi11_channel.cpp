/*
 * Sends ONC RPC calls over a connected TCP socket and picks the matching reply out of the record
 * stream. `call` encodes a message into `unsent_`, `flush` drains that to the socket, and
 * `nextRecord` alternates `take`, which parses buffered bytes, with `receive`, which fetches more,
 * until `decodeReply` can read the result. The buffers and the fragment state outlive a call, so a
 * timed-out exchange resumes at the exact byte where it stopped. Nothing here locks them, so calls
 * on one channel must not overlap.
 */
#include "visa/vxi11_channel.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <rpc/auth.h>
#include <rpc/rpc_msg.h>

namespace visa {
namespace {

constexpr std::size_t kWordBytes = 4;
// The top bit of a fragment's header marks the record's last fragment and the other 31 bits give
// its length: 0x8000002C is a last fragment of 44 bytes.
constexpr std::uint32_t kLastFragment = 0x80000000u;
constexpr std::uint32_t kRpcVersion = 2;
constexpr std::size_t kReceiveChunk = 65536;

// Reads a big-endian word; the caller must make sure that four bytes exist at `at`. Without the
// cast to unsigned char, a byte of 0x80 or more could sign-extend and overwrite the higher bits.
std::uint32_t wordAt(const std::string& bytes, std::size_t at)
{
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < kWordBytes; ++i)
        word = (word << 8) | static_cast<unsigned char>(bytes[at + i]);
    return word;
}

void putWord(std::string* bytes, std::size_t at, std::uint32_t word)
{
    for (std::size_t i = 0; i < kWordBytes; ++i)
        (*bytes)[at + i] = static_cast<char>((word >> (8 * (kWordBytes - 1 - i))) & 0xFFu);
}

bool words(XDR* x, std::initializer_list<std::uint32_t> values)
{
    for (std::uint32_t value : values)
        if (!xdr_u_int32_t(x, &value))
            return false;
    return true;
}

// The results of the reply in `record` to the call whose id it carries.
ViStatus decodeReply(std::string& record, const RpcChannel::Coder& decode)
{
    XDR x;
    xdrmem_create(&x, record.data(), static_cast<u_int>(record.size()), XDR_DECODE);
    std::uint32_t xid = 0;
    std::uint32_t direction = 0;
    std::uint32_t replied = 0;
    std::uint32_t flavor = 0;
    std::uint32_t verifierBytes = 0;
    std::uint32_t accepted = 0;
    std::array<char, MAX_AUTH_BYTES> verifier{};
    ViStatus status = VI_ERROR_IO;
    // The order follows the reply's layout, and a record that ends early fails the next read,
    // leaving VI_ERROR_IO. The verifier's length has to be checked before `xdr_opaque` copies that
    // many bytes into the fixed array.
    if (xdr_u_int32_t(&x, &xid) && xdr_u_int32_t(&x, &direction) && direction == REPLY && xdr_u_int32_t(&x, &replied) &&
        replied == MSG_ACCEPTED && xdr_u_int32_t(&x, &flavor) && xdr_u_int32_t(&x, &verifierBytes) &&
        verifierBytes <= MAX_AUTH_BYTES && xdr_opaque(&x, verifier.data(), verifierBytes) &&
        xdr_u_int32_t(&x, &accepted)) {
        if (accepted == PROC_UNAVAIL)
            status = VI_ERROR_NSUP_OPER;
        else if (accepted == SUCCESS && decode(&x))
            status = VI_SUCCESS;
    }
    xdr_destroy(&x);
    return status;
}

} // namespace

// Takes ownership of `fd`, which the destructor closes. The descriptor seeds the call ids: with fd
// 5 the first call carries 0x500001.
RpcChannel::RpcChannel(int fd, std::uint32_t program, std::uint32_t version)
    : fd_(fd), program_(program), version_(version), xid_(static_cast<std::uint32_t>(fd) << 20)
{
}

RpcChannel::~RpcChannel()
{
    ::close(fd_);
}

ViStatus RpcChannel::call(std::uint32_t procedure, const Coder& encode, const Coder& decode, std::size_t replyLimit,
                          Deadline deadline, const CallWaker& waker)
{
    if (lost_)
        return VI_ERROR_CONN_LOST;
    // A call that later fails has still used up its id, so its late reply cannot match the next
    // call.
    const std::uint32_t xid = ++xid_;
    // The call header is ten words: id, direction, RPC version, program, version, procedure, and
    // no credentials and no verifier (flavour and length each).
    constexpr std::size_t kHeaderWords = 10;
    // The arguments' size is known only once they are written: they are written into a buffer
    // that grows until they fit.
    std::string body(kWordBytes * kHeaderWords + 256, '\0');
    // `encode` runs again from the start for each larger buffer (296 bytes, then 592, and so on),
    // so it must write the same arguments every time.
    for (;;) {
        XDR x;
        xdrmem_create(&x, body.data(), static_cast<u_int>(body.size()), XDR_ENCODE);
        const bool written =
            words(&x, {xid, CALL, kRpcVersion, program_, version_, procedure, AUTH_NONE, 0, AUTH_NONE, 0}) &&
            encode(&x);
        const u_int used = xdr_getpos(&x);
        xdr_destroy(&x);
        if (written) {
            body.resize(used);
            break;
        }
        if (body.size() > (std::size_t{1} << 30))
            return VI_ERROR_SYSTEM_ERROR;
        body.resize(body.size() * 2);
    }
    std::string mark(kWordBytes, '\0');
    putWord(&mark, 0, kLastFragment | static_cast<std::uint32_t>(body.size()));
    // Appended behind whatever an earlier call left unsent: the peer must get the rest of that
    // record first, or it would read this header as part of the old body.
    unsent_ += mark;
    unsent_ += body;
    ViStatus status = flush(deadline, waker);
    if (failed(status))
        return status;
    for (;;) {
        std::string record;
        // The limit is at least one word, so that even an overlong record yields the id compared
        // below.
        const Record got = nextRecord(&record, std::max(replyLimit, kWordBytes), deadline, waker, &status);
        if (got == Record::Failed)
            return status;
        // Replies to calls given up before, and records too short to be any reply, are dropped.
        if (record.size() < kWordBytes || wordAt(record, 0) != xid)
            continue;
        // Tested after the id, so an overlong reply to an earlier call is skipped rather than
        // failing this one.
        if (got == Record::TooLong)
            return VI_ERROR_IO;
        return decodeReply(record, decode);
    }
}

ViStatus RpcChannel::flush(Deadline deadline, const CallWaker& waker)
{
    while (!unsent_.empty()) {
        // A peer that takes a long message a little at a time must not hold the call either.
        if (MsLeft(deadline) == 0)
            return VI_ERROR_TMO;
        // MSG_DONTWAIT leaves the waiting to the waker, which knows the deadline; MSG_NOSIGNAL
        // turns a closed peer into an error instead of SIGPIPE.
        const ssize_t sent = ::send(fd_, unsent_.data(), unsent_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            unsent_.erase(0, static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            lost_ = true;
            return VI_ERROR_CONN_LOST;
        }
        if (!waker.wait(fd_, POLLOUT, deadline))
            return VI_ERROR_TMO;
    }
    return VI_SUCCESS;
}

RpcChannel::Record RpcChannel::nextRecord(std::string* record, std::size_t limit, Deadline deadline,
                                          const CallWaker& waker, ViStatus* status)
{
    for (;;) {
        Record outcome = Record::Failed;
        if (take(limit, &outcome)) {
            if (outcome == Record::Whole) {
                *record = std::move(record_);
                // A moved-from string has unspecified contents, and the next record is appended to
                // this one.
                record_.clear();
            } else {
                *record = record_.substr(0, kWordBytes);
            }
            return outcome;
        }
        *status = receive(deadline, waker);
        if (failed(*status))
            return Record::Failed;
    }
}

bool RpcChannel::take(std::size_t limit, Record* outcome)
{
    for (;;) {
        // A full header with nothing left of its fragment means the fragment has ended; a
        // zero-length fragment comes through here too.
        if (header_.size() == kWordBytes && fragmentLeft_ == 0) {
            header_.clear();
            if (lastFragment_) {
                const bool dropped = dropping_;
                dropping_ = false;
                if (!dropped) {
                    *outcome = Record::Whole;
                    return true;
                }
                record_.clear();
            }
        }
        if (header_.size() < kWordBytes) {
            // The header itself may arrive in pieces, so `header_` keeps what has come until it
            // holds four bytes.
            const std::size_t n = std::min(kWordBytes - header_.size(), received_.size());
            header_.append(received_, 0, n);
            received_.erase(0, n);
            if (header_.size() < kWordBytes)
                return false;
            const std::uint32_t word = wordAt(header_, 0);
            lastFragment_ = (word & kLastFragment) != 0;
            fragmentLeft_ = word & ~kLastFragment;
        }
        // A record that will not fit is refused as soon as its call's id has come; what is beyond
        // the limit is never kept.
        const bool tooLong = record_.size() + fragmentLeft_ > limit;
        // The inner `min` below keeps the subtraction from wrapping: a record begun under a larger
        // limit may already hold 1000 bytes when a call with a limit of 440 resumes it, which
        // leaves room for 0.
        const std::size_t n = std::min<std::size_t>(fragmentLeft_, received_.size());
        if (!dropping_)
            record_.append(received_, 0, std::min(n, limit - std::min(limit, record_.size())));
        received_.erase(0, n);
        fragmentLeft_ -= static_cast<std::uint32_t>(n);
        if (!dropping_ && tooLong && record_.size() >= kWordBytes) {
            // Stays set across calls, so that later takes discard the rest of this record up to
            // its last fragment and then start on the next header.
            dropping_ = true;
            *outcome = Record::TooLong;
            return true;
        }
        if (fragmentLeft_ > 0)
            return false;
    }
}

ViStatus RpcChannel::receive(Deadline deadline, const CallWaker& waker)
{
    for (;;) {
        // A peer that sends as fast as it is read never leaves the wait to time out by itself.
        if (MsLeft(deadline) == 0 || !waker.wait(fd_, POLLIN, deadline))
            return VI_ERROR_TMO;
        // `take` has emptied `received_` whenever it asks for more, so at most one chunk is
        // buffered at a time.
        char chunk[kReceiveChunk];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            received_.append(chunk, static_cast<std::size_t>(got));
            return VI_SUCCESS;
        }
        // Zero means that the peer closed its side, and `errno` is not meaningful then. The three
        // excepted errors are transient and lead back to the wait.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            lost_ = true;
            return VI_ERROR_CONN_LOST;
        }
    }
}

} // namespace visa
