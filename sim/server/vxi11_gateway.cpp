/*
 * Answers VXI-11 core channel calls for the instruments of a simulated bench. One RpcServer loop
 * hands each call to answer, which passes it to the procedure's method. A client first makes a
 * link, whose id its later calls carry; writes gather on the link until END sends the message to
 * the bench, and reads take the reply in pieces. Links, locks and the last writer of each
 * instrument are shared state across connections. A call that must wait returns nothing and is run
 * again from its start.
 */
#include "sim/server/vxi11_gateway.h"

#include "sim/server/portmapper.h"

#include <vxi11.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace sim {
namespace {

// Procedures of the core channel.
enum : std::uint32_t {
    kCreateLink = 10,
    kWrite = 11,
    kRead = 12,
    kReadStb = 13,
    kTrigger = 14,
    kClear = 15,
    kRemote = 16,
    kLocal = 17,
    kLock = 18,
    kUnlock = 19,
    kEnableSrq = 20,
    kDocmd = 22,
    kDestroyLink = 23,
    kCreateInterruptChannel = 25,
    kDestroyInterruptChannel = 26,
};

// Errors and flags of the protocol beyond those the client's definition names.
constexpr long kErrorNotSupported = 8;
constexpr long kErrorOutOfResources = 9;
constexpr long kErrorLocked = 11;
constexpr long kErrorNoLockHeld = 12;
constexpr long kErrorIo = 17;
constexpr long kFlagWaitLock = 1;
constexpr long kFlagTermChar = 0x80;
constexpr long kReasonRequestCount = 1;
constexpr long kReasonTermChar = 2;

// While a lock is waited for, the holder may let go at any turn: look again this often.
constexpr std::chrono::milliseconds kLockLookAgain{10};

// Records longer than a write's largest allowed, with room for its header and parameters.
constexpr std::size_t kLongestRecord = Vxi11Gateway::kMaxRecvSize + 4096;
constexpr std::chrono::seconds kLongestStall{10};

struct LockParms {
    long lid = 0;
    long flags = 0;
    u_long lockTimeout = 0;
};

bool_t xdrLockParms(XDR* stream, LockParms* parameters)
{
    return xdr_long(stream, &parameters->lid) && xdr_long(stream, &parameters->flags) &&
           xdr_u_long(stream, &parameters->lockTimeout);
}

// device_docmd's reply: its error and no data.
bool_t xdrDocmdRefusal(XDR* stream, long* error)
{
    u_int noData = 0;
    return xdr_long(stream, error) && xdr_u_int(stream, &noData);
}

std::string deviceError(std::uint32_t xid, long error)
{
    Device_Error result{error};
    return RpcSuccess(xid, XdrRoutine(xdr_Device_Error), &result);
}

// Counted from the arrival of the call and not from now, so that asking a waiting call again does
// not push its deadline back.
SteadyTime after(const RpcCall& call, u_long ms)
{
    return call.arrived + std::chrono::milliseconds(ms);
}

// Decoded arguments, freed with whatever the XDR routine allocated for them.
template <typename Parameters>
struct Decoded {
    // value is declared first and so is zeroed before ok's initializer decodes into it; XDR
    // routines allocate where they find a null pointer, and a stray one would be written through.
    explicit Decoded(const RpcCall& call, xdrproc_t how) : routine(how), ok(DecodeRpcArguments(call, how, &value)) {}
    // Runs after a failed decode too, since strings read before the failure may already be
    // allocated.
    ~Decoded() { FreeRpcArguments(routine, &value); }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    Parameters value{};
    xdrproc_t routine;
    bool ok;
};

}  // namespace

// Blocks until a stop. A negative portmapper descriptor means that kind of socket is not wanted.
// mapper is declared before server, which keeps a pointer to it, and so outlives it.
void Vxi11Gateway::serve(int listener, std::uint16_t corePort, PortmapperSockets portmapper, const std::vector<int>& stopFds)
{
    Portmapper mapper(corePort, portmapper.port);
    RpcServer server(kLongestRecord, kLongestStall);
    server.addStreamListener(listener, *this);
    if (portmapper.stream >= 0)
        server.addStreamListener(portmapper.stream, mapper);
    if (portmapper.datagram >= 0)
        server.addDatagramSocket(portmapper.datagram, mapper);
    server.serve(stopFds);
}

// Known procedures the gateway does not carry out get a normal reply holding error 8, while
// unknown numbers get an RPC refusal, so a client can tell the two apart.
std::optional<std::string> Vxi11Gateway::answer(std::uint64_t connection, const RpcCall& call, SteadyTime* retryBy)
{
    if (call.program != DEVICE_CORE)
        return RpcRefusal(call.xid, PROG_UNAVAIL);
    if (call.version != DEVICE_CORE_VERSION)
        return RpcVersionMismatch(call.xid, DEVICE_CORE_VERSION, DEVICE_CORE_VERSION);
    switch (call.procedure) {
    case 0:
        return RpcSuccess(call.xid, XdrRoutine(xdr_void), nullptr);
    case kCreateLink:
        return createLink(connection, call, retryBy);
    case kWrite:
        return write(connection, call);
    case kRead:
        return read(connection, call, retryBy);
    case kReadStb:
    case kClear:
        return generic(connection, call);
    case kLock:
        return lock(connection, call, retryBy);
    case kUnlock:
    case kDestroyLink:
        return unlockOrDestroy(connection, call);
    case kDocmd: {
        long error = kErrorNotSupported;
        return RpcSuccess(call.xid, XdrRoutine(xdrDocmdRefusal), &error);
    }
    case kTrigger:  // the bench's instruments take no group execute trigger
    case kRemote:   // nor remote and local enable
    case kLocal:
    case kEnableSrq:  // and the gateway has no interrupt channel
    case kCreateInterruptChannel:
    case kDestroyInterruptChannel:
        return deviceError(call.xid, kErrorNotSupported);
    default:
        return RpcRefusal(call.xid, PROC_UNAVAIL);
    }
}

// Without this, a client that vanished while holding a lock would keep the others out for good. A
// lock goes only when this very link holds it, as another connection's link may be the holder.
void Vxi11Gateway::closed(std::uint64_t connection)
{
    for (auto it = links_.begin(); it != links_.end();) {
        if (it->second.connection != connection) {
            ++it;
            continue;
        }
        const auto held = locks_.find(it->second.resource);
        if (held != locks_.end() && held->second == it->first)
            locks_.erase(held);
        it = links_.erase(it);
    }
}

// A link id of another connection is treated as unknown, so one client cannot use or destroy
// another's link. The pointer is good until the link is erased.
Vxi11Gateway::Link* Vxi11Gateway::linkOf(std::uint64_t connection, long lid)
{
    const auto it = links_.find(lid);
    return it == links_.end() || it->second.connection != connection ? nullptr : &it->second;
}

bool Vxi11Gateway::lockedByOther(long lid, const std::string& resource) const
{
    const auto held = locks_.find(resource);
    return held != locks_.end() && held->second != lid;
}

// Turns the bench's reply time into a moment on the steady clock: a reply 200 ms ahead at speed 4
// is 50 ms away, so the result is now plus 50001 microseconds. The extra one makes up for the
// fraction cut off, so that the retry does not come just too early.
std::optional<SteadyTime> Vxi11Gateway::replyDue(const std::string& resource) const
{
    const std::optional<std::int64_t> ready = bench_.replyReadyAtMs(resource);
    if (!ready || *ready >= SimInstrument::kNever)
        return std::nullopt;
    // The instrument's time runs `speed_` times as fast as ours.
    const double realMs = static_cast<double>(std::max<std::int64_t>(*ready - bench_.clock().nowMs(), 0)) / speed_;
    return std::chrono::steady_clock::now() + std::chrono::microseconds(static_cast<std::int64_t>(realMs * 1000) + 1);
}

std::optional<std::string> Vxi11Gateway::createLink(std::uint64_t connection, const RpcCall& call, SteadyTime* retryBy)
{
    Decoded<Create_LinkParms> parameters(call, XdrRoutine(xdr_Create_LinkParms));
    if (!parameters.ok)
        return RpcRefusal(call.xid, GARBAGE_ARGS);
    const std::string device = parameters.value.device;
    std::string resource;
    // inst0 means the first instrument present, while "gpib0,5" becomes "GPIB0::5::INSTR". Another
    // name leaves resource empty and, like inst0 on a bench with no instrument present, ends in
    // the invalid address error.
    if (device == "inst0") {
        const std::vector<std::string> present = bench_.presentResources();
        resource = present.empty() ? std::string() : present.front();
    } else if (device.rfind("gpib0,", 0) == 0) {
        resource = "GPIB0::" + std::to_string(std::atoi(device.c_str() + 6)) + "::INSTR";
    }
    Create_LinkResp result{};
    if (resource.empty() || bench_.find(resource) == nullptr) {
        result.error = DEVICE_ERROR_INVALID_ADDRESS;
    } else if (parameters.value.lockDevice && locks_.contains(resource)) {
        // A wait returns before a link is made, so repeated asking leaves none behind. With a
        // lock_timeout of 25 the call is asked again after about 10 and 20 ms, and from 25 ms on
        // it gets error 11.
        const SteadyTime deadline = after(call, parameters.value.lock_timeout);
        if (std::chrono::steady_clock::now() < deadline) {
            *retryBy = std::min(deadline, std::chrono::steady_clock::now() + kLockLookAgain);
            return std::nullopt;
        }
        result.error = kErrorLocked;
    } else {
        result.lid = nextLink_++;
        links_[result.lid] = Link{connection, resource, {}, {}};
        if (parameters.value.lockDevice)
            locks_[resource] = result.lid;
        result.maxRecvSize = kMaxRecvSize;
    }
    return RpcSuccess(call.xid, XdrRoutine(xdr_Create_LinkResp), &result);
}

// Gathers a message on its link from one or more calls and passes it on whole when one carries the
// END flag: "VOLT" without END and then " 5" with it reach the bench as "VOLT 5".
std::optional<std::string> Vxi11Gateway::write(std::uint64_t connection, const RpcCall& call)
{
    Decoded<Device_WriteParms> parameters(call, XdrRoutine(xdr_Device_WriteParms));
    if (!parameters.ok)
        return RpcRefusal(call.xid, GARBAGE_ARGS);
    const Device_WriteParms& p = parameters.value;
    Device_WriteResp result{};
    Link* link = linkOf(connection, p.lid);
    if (link == nullptr) {
        result.error = DEVICE_ERROR_INVALID_LINK;
    } else if (lockedByOther(p.lid, link->resource)) {
        result.error = kErrorLocked;
    } else if (link->unwritten.size() + p.data.data_len > kMaxRecvSize) {
        // The limit holds for the gathered message, not just for one call. The part kept so far is
        // dropped, so the next write starts a new message.
        link->unwritten.clear();
        result.error = kErrorOutOfResources;
    } else {
        link->unwritten.append(p.data.data_val, p.data.data_len);
        result.size = p.data.data_len;
        if ((p.flags & DEVICE_FLAG_END) != 0) {
            // A new message drops what is left of the last reply, as the instrument drops it.
            link->unread.clear();
            writers_[link->resource] = p.lid;
            const std::string message = std::move(link->unwritten);
            link->unwritten.clear();
            if (visa::failed(bench_.write(link->resource, message, static_cast<std::uint32_t>(p.io_timeout)))) {
                result.error = kErrorIo;
                result.size = 0;
            }
        }
    }
    return RpcSuccess(call.xid, XdrRoutine(xdr_Device_WriteResp), &result);
}

// Hands out what is left of the last reply and goes to the bench only when nothing is left. A
// reply not there yet is waited for until io_timeout after the call arrived.
std::optional<std::string> Vxi11Gateway::read(std::uint64_t connection, const RpcCall& call, SteadyTime* retryBy)
{
    Decoded<Device_ReadParms> parameters(call, XdrRoutine(xdr_Device_ReadParms));
    if (!parameters.ok)
        return RpcRefusal(call.xid, GARBAGE_ARGS);
    const Device_ReadParms& p = parameters.value;
    Device_ReadResp result{};
    Link* link = linkOf(connection, p.lid);
    if (link == nullptr) {
        result.error = DEVICE_ERROR_INVALID_LINK;
        return RpcSuccess(call.xid, XdrRoutine(xdr_Device_ReadResp), &result);
    }
    if (lockedByOther(p.lid, link->resource)) {
        result.error = kErrorLocked;
        return RpcSuccess(call.xid, XdrRoutine(xdr_Device_ReadResp), &result);
    }
    if (link->unread.empty()) {
        const std::optional<std::int64_t> ready = bench_.replyReadyAtMs(link->resource);
        std::string reply;
        // The reply is the link's whose message asked for it: another link's waiting read never takes it.
        const auto writer = writers_.find(link->resource);
        const bool its = writer != writers_.end() && writer->second == p.lid;
        // The read has a timeout of 0 because the loop serves other clients too, so the reply time
        // is compared with the bench's clock first. If links 3 and 4 share an instrument and 4
        // wrote last, a read on 3 waits out its time.
        if (its && ready && *ready <= bench_.clock().nowMs() && bench_.read(link->resource, &reply, 0) == visa::VI_SUCCESS) {
            link->unread = std::move(reply);
        } else {
            const SteadyTime deadline = after(call, p.io_timeout);
            if (std::chrono::steady_clock::now() < deadline) {
                const std::optional<SteadyTime> due = replyDue(link->resource);
                *retryBy = due ? std::min(*due, deadline) : deadline;
                return std::nullopt;
            }
            result.error = DEVICE_ERROR_IO_TIMEOUT;
            return RpcSuccess(call.xid, XdrRoutine(xdr_Device_ReadResp), &result);
        }
    }
    // With "1.5\n" unread, a request for 2 gets "1." with reason 1 and leaves "5\n"; a following
    // request for 100, with newline as termination character, gets the rest with both the
    // termination character and END reasons. A character found past the requested size does not
    // count.
    std::size_t size = std::min<std::size_t>(link->unread.size(), p.requestSize);
    result.reason = kReasonRequestCount;
    if ((p.flags & kFlagTermChar) != 0) {
        const std::size_t at = link->unread.find(p.termChar);
        if (at != std::string::npos && at < size) {
            size = at + 1;
            result.reason = kReasonTermChar;
        }
    }
    // The reply's last byte carries END; a part that ends there is no part cut by its size.
    if (size == link->unread.size())
        result.reason = (result.reason & kReasonTermChar) | DEVICE_REASON_END;
    std::string data = link->unread.substr(0, size);
    link->unread.erase(0, size);
    result.data.data_len = static_cast<u_int>(data.size());
    // The result only points at data's bytes, so data must live until RpcSuccess has encoded the
    // reply.
    result.data.data_val = data.data();
    return RpcSuccess(call.xid, XdrRoutine(xdr_Device_ReadResp), &result);
}

// Serves both the status byte and clear, whose arguments have the same form. After the checks,
// link may be used only while error is DEVICE_ERROR_NONE, as it can be null otherwise.
std::optional<std::string> Vxi11Gateway::generic(std::uint64_t connection, const RpcCall& call)
{
    Decoded<Device_GenericParms> parameters(call, XdrRoutine(xdr_Device_GenericParms));
    if (!parameters.ok)
        return RpcRefusal(call.xid, GARBAGE_ARGS);
    const Device_GenericParms& p = parameters.value;
    Link* link = linkOf(connection, p.lid);
    long error = DEVICE_ERROR_NONE;
    if (link == nullptr)
        error = DEVICE_ERROR_INVALID_LINK;
    else if (lockedByOther(p.lid, link->resource))
        error = kErrorLocked;
    if (call.procedure == kClear) {
        if (error == DEVICE_ERROR_NONE) {
            // Clearing the instrument alone would leave the link with an old reply to hand out and
            // half a message to prepend to the next one.
            link->unread.clear();
            link->unwritten.clear();
            bench_.clear(link->resource, static_cast<std::uint32_t>(p.io_timeout));
        }
        return deviceError(call.xid, error);
    }
    std::uint16_t statusByte = 0;
    if (error == DEVICE_ERROR_NONE &&
        visa::failed(bench_.serialPoll(link->resource, &statusByte, static_cast<std::uint32_t>(p.io_timeout))))
        error = DEVICE_ERROR_IO_TIMEOUT;
    Device_ReadStbResp result{error, static_cast<u_char>(statusByte)};
    return RpcSuccess(call.xid, XdrRoutine(xdr_Device_ReadStbResp), &result);
}

// A link that already holds the lock gets success again. A lock held by another link is waited for
// only with the wait flag, and only until lockTimeout has passed since the call arrived.
std::optional<std::string> Vxi11Gateway::lock(std::uint64_t connection, const RpcCall& call, SteadyTime* retryBy)
{
    LockParms p;
    if (!DecodeRpcArguments(call, XdrRoutine(xdrLockParms), &p))
        return RpcRefusal(call.xid, GARBAGE_ARGS);
    const Link* link = linkOf(connection, p.lid);
    if (link == nullptr)
        return deviceError(call.xid, DEVICE_ERROR_INVALID_LINK);
    if (lockedByOther(p.lid, link->resource)) {
        const SteadyTime deadline = after(call, p.lockTimeout);
        if ((p.flags & kFlagWaitLock) != 0 && std::chrono::steady_clock::now() < deadline) {
            *retryBy = std::min(deadline, std::chrono::steady_clock::now() + kLockLookAgain);
            return std::nullopt;
        }
        return deviceError(call.xid, kErrorLocked);
    }
    locks_[link->resource] = p.lid;
    return deviceError(call.xid, DEVICE_ERROR_NONE);
}

// Both calls give up the lock if this link holds it, so destroying a link leaves no lock behind.
// Unlocking without holding it is error 12, but destroying succeeds either way.
std::optional<std::string> Vxi11Gateway::unlockOrDestroy(std::uint64_t connection, const RpcCall& call)
{
    long lid = 0;
    if (!DecodeRpcArguments(call, XdrRoutine(xdr_long), &lid))
        return RpcRefusal(call.xid, GARBAGE_ARGS);
    const Link* link = linkOf(connection, lid);
    if (link == nullptr)
        return deviceError(call.xid, DEVICE_ERROR_INVALID_LINK);
    const auto held = locks_.find(link->resource);
    const bool holds = held != locks_.end() && held->second == lid;
    if (holds)
        locks_.erase(held);
    if (call.procedure == kDestroyLink) {
        links_.erase(lid);
        return deviceError(call.xid, DEVICE_ERROR_NONE);
    }
    return deviceError(call.xid, holds ? DEVICE_ERROR_NONE : kErrorNoLockHeld);
}

}  // namespace sim
