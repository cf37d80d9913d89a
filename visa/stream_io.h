#pragma once

#include "visa/status.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// What the backends that speak to a byte stream (a socket, a serial line) share: deadlines, a
// wait that another thread can cut off, and a TCP connection made within a time-out.
namespace visa {

using Deadline = std::chrono::steady_clock::time_point;

Deadline DeadlineAfter(std::uint32_t timeoutMs);
// What is left of the deadline in milliseconds, 0 once it has passed.
int MsLeft(Deadline deadline);
// Whether a send or receive failed because the peer is gone.
bool ConnectionGone(int error);

// Lets another thread cut off the call going on (the program ending): every wait of a call polls
// an eventfd beside its stream, which cancel() writes to while a call goes on, and never later.
class CallWaker {
public:
    CallWaker();
    ~CallWaker();
    CallWaker(const CallWaker&) = delete;
    CallWaker& operator=(const CallWaker&) = delete;

    // Marks a call going on, so cancel() wakes it and never a later one.
    class Call {
    public:
        explicit Call(CallWaker& waker);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        CallWaker& waker_;
    };

    // Waits until `fd` is ready for `events`; false when the deadline passed first or the call
    // was cut off.
    bool wait(int fd, short events, Deadline deadline) const;
    void cancel();

private:
    int wakeFd_;
    std::mutex mutex_;
    int depth_ = 0;
};

// A TCP connection to `host` and `port`, made within the deadline, with Nagle's algorithm off (a
// query is a short write followed by a read) and keep-alives on; -1 with `status` (the name
// unknown or nobody listening: VI_ERROR_RSRC_NFOUND; the deadline: VI_ERROR_TMO) when none.
int ConnectTcp(const std::string& host, const std::string& port, Deadline deadline, const CallWaker& waker,
               ViStatus* status);

// Acknowledges what has come on TCP connection `fd` at once rather than with our next message. A
// peer that keeps Nagle's algorithm on, as many instruments' and adapters' network stacks do,
// holds a short write back until what it sent before is acknowledged: a line it adds after its
// reply would come only with our next message, as if it answered it, and a reply it writes after
// an earlier line would wait for our delayed acknowledgement (up to 40 ms). The kernel forgets the
// setting after a while, so it is given again for every piece read; it costs no round trip and
// no wait, which a pause for late lines after every reply would cost each query.
void AcknowledgeAtOnce(int fd);

// A status byte sent as text (a "*STB?" reply, an adapter's serial poll): the whole reply, blanks
// and line end aside, is a number from 0 to 255, or it is no status byte.
std::optional<std::uint16_t> StatusByteFromText(std::string_view reply);

}  // namespace visa
