#include "visa/vxi11_visa.h"

#include "visa/resource_name.h"
#include "visa/vxi11_channel.h"

#include <vxi11.h>

#include <algorithm>
#include <memory>
#include <netinet/in.h>
#include <rpc/pmap_prot.h>

namespace visa {
namespace {

// Beyond the device's own time-out, the RPC call is given this long to come back.
constexpr std::uint32_t kCallSlackMs = 1000;
constexpr unsigned long kReadRequest = 65536;
// What a reply carries besides its results: six words of header and a verifier of up to 400 bytes.
constexpr std::size_t kReplyOverhead = 6 * 4 + 400;
// The longest reply of a call with no data in it (all but device_read): create_link's four words.
constexpr std::size_t kShortReply = kReplyOverhead + 4 * 4;
// A device_read's reply: its error, its reason, and its data's length before the data.
constexpr std::size_t kReadReply = kReplyOverhead + 3 * 4 + kReadRequest;

// The device's error codes beyond those the protocol's definition names.
constexpr long kDeviceNotSupported = 8;
constexpr long kDeviceLocked = 11;
constexpr long kDeviceNotLocked = 12;
constexpr long kDeviceAbort = 23;

Deadline withSlack(Deadline deadline)
{
    return deadline + std::chrono::milliseconds(kCallSlackMs);
}

// What a device's error means to a VISA program, as VISA libraries read it.
ViStatus fromDevice(long error)
{
    switch (error) {
    case DEVICE_ERROR_NONE:
        return VI_SUCCESS;
    case DEVICE_ERROR_IO_TIMEOUT:
        return VI_ERROR_TMO;
    case DEVICE_ERROR_NOT_ACCESSIBLE:
    case DEVICE_ERROR_INVALID_ADDRESS:
        return VI_ERROR_RSRC_NFOUND;
    case DEVICE_ERROR_INVALID_LINK:
        // The device no longer knows the session's link: it is as good as a lost connection.
        return VI_ERROR_CONN_LOST;
    case kDeviceNotSupported:
        return VI_ERROR_NSUP_OPER;
    case kDeviceLocked:
    case kDeviceNotLocked:
        return VI_ERROR_RSRC_LOCKED;
    case kDeviceAbort:
        return VI_ERROR_ABORT;
    default: // a syntax or parameter error, an I/O error, one the protocol does not name
        return VI_ERROR_IO;
    }
}

template <typename Parameters, typename Results>
ViStatus coreCall(RpcChannel& channel, std::uint32_t procedure, bool_t (*encode)(XDR*, Parameters*),
                  Parameters* parameters, bool_t (*decode)(XDR*, Results*), Results* results, std::size_t limit,
                  Deadline deadline, const CallWaker& waker)
{
    return channel.call(
        procedure, [&](XDR* x) { return encode(x, parameters) != 0; }, [&](XDR* x) { return decode(x, results) != 0; },
        limit, deadline, waker);
}

template <typename Results> void freeResults(bool_t (*decode)(XDR*, Results*), Results* results)
{
    xdr_free(reinterpret_cast<xdrproc_t>(decode), reinterpret_cast<char*>(results));
}

// A device_read's reply, refused when it brings more than was asked for (and before its data is
// allocated, which rpcgen's routine does at whatever length the reply claims).
bool_t xdrBoundedReadReply(XDR* x, Device_ReadResp* reply)
{
    return xdr_long(x, &reply->error) && xdr_long(x, &reply->reason) &&
           xdr_bytes(x, &reply->data.data_val, &reply->data.data_len, kReadRequest);
}

// The port of the host's core channel, as its portmapper says (0 when it has none), or the
// status of a portmapper that is not there.
ViStatus portFromPortmapper(const std::string& host, std::uint16_t portmapperPort, Deadline deadline,
                            const CallWaker& waker, std::uint16_t* port)
{
    *port = 0;
    ViStatus status = VI_SUCCESS;
    const int fd = ConnectTcp(host, std::to_string(portmapperPort), deadline, waker, &status);
    if (fd < 0)
        return status;
    RpcChannel portmapper(fd, PMAPPROG, PMAPVERS);
    pmap asked{DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, 0};
    u_long found = 0;
    status = coreCall(portmapper, PMAPPROC_GETPORT, xdr_pmap, &asked, xdr_u_long, &found, kShortReply, deadline, waker);
    if (!failed(status))
        *port = found <= 0xFFFF ? static_cast<std::uint16_t>(found) : 0;
    return status;
}

} // namespace

struct Vxi11Link {
    Vxi11Link(std::unique_ptr<RpcChannel> rpc, long link, std::size_t largestWrite)
        : channel(std::move(rpc)), lid(link), maxWrite(largestWrite)
    {
    }
    ~Vxi11Link()
    {
        // A peer that does not answer holds the closing no longer than a call's slack.
        const CallWaker closing;
        Device_Link link = lid;
        Device_Error ignored{};
        coreCall(*channel, destroy_link, xdr_Device_Link, &link, xdr_Device_Error, &ignored, kShortReply,
                 DeadlineAfter(kCallSlackMs), closing);
    }
    Vxi11Link(const Vxi11Link&) = delete;
    Vxi11Link& operator=(const Vxi11Link&) = delete;

    std::unique_ptr<RpcChannel> channel;
    long lid;
    std::size_t maxWrite; // the largest device_write the device takes
};

Vxi11Visa::Vxi11Visa(std::uint16_t portmapperPort)
    : StreamVisa(VI_INTF_TCPIP, VI_ATTR_INTF_NUM), portmapperPort_(portmapperPort)
{
}

Vxi11Visa::~Vxi11Visa()
{
    sessions_.clear();
}

// The port is kept by host, so it serves every device behind one gateway, and only for links
// opened later. A name that does not parse is ignored; a second port for a host replaces the
// first.
void Vxi11Visa::usePort(const std::string& resource, std::uint16_t port)
{
    if (const std::optional<Vxi11Resource> target = parseVxi11Resource(resource))
        ports_[target->host] = port;
}

// Opening is bounded as the socket backend's is: the portmapper and the connection within the
// default time-out, the link within a call's slack beyond it.
ViStatus Vxi11Visa::open(ViSession rm, const std::string& resource, std::uint32_t, std::uint32_t, ViSession* vi)
{
    *vi = VI_NULL;
    if (!sessions_.isManager(rm))
        return VI_ERROR_INV_OBJECT;
    const std::optional<Vxi11Resource> target = parseVxi11Resource(resource);
    if (!target)
        return VI_ERROR_INV_RSRC_NAME;
    const CallWaker::Call call(waker_);
    const Deadline deadline = DeadlineAfter(kDefaultTimeoutMs);
    const auto configured = ports_.find(target->host);
    std::uint16_t port = configured == ports_.end() ? 0 : configured->second;
    ViStatus status = VI_SUCCESS;
    if (port == 0) {
        status = portFromPortmapper(target->host, portmapperPort_, deadline, waker_, &port);
        if (failed(status))
            return status == VI_ERROR_TMO ? status : VI_ERROR_RSRC_NFOUND;
        if (port == 0)
            return VI_ERROR_RSRC_NFOUND;
    }
    const int fd = ConnectTcp(target->host, std::to_string(port), deadline, waker_, &status);
    if (fd < 0)
        return status;
    auto channel = std::make_unique<RpcChannel>(fd, DEVICE_CORE, DEVICE_CORE_VERSION);
    std::string device = target->device;
    Create_LinkParms parameters{0, 0, 0, device.data()};
    Create_LinkResp created{};
    status = coreCall(*channel, create_link, xdr_Create_LinkParms, &parameters, xdr_Create_LinkResp, &created,
                      kShortReply, withSlack(deadline), waker_);
    freeResults(xdr_Create_LinkResp, &created);
    if (failed(status))
        return status == VI_ERROR_CONN_LOST ? VI_ERROR_RSRC_NFOUND : status;
    status = fromDevice(created.error);
    if (failed(status))
        return status;
    const std::size_t largestWrite = created.maxRecvSize == 0 ? kReadRequest : created.maxRecvSize;
    *vi = sessions_.add(rm, target->board, std::make_shared<Vxi11Link>(std::move(channel), created.lid, largestWrite));
    return VI_SUCCESS;
}

namespace {

// A call of the core channel that takes only the link (device_clear, device_readstb), bounded by
// the session's time-out.
template <typename Result>
ViStatus linkCall(StreamSessions<Vxi11Link>::Session* s, std::uint32_t procedure, bool_t (*decode)(XDR*, Result*),
                  Result* result, const CallWaker& waker)
{
    if (s == nullptr)
        return VI_ERROR_INV_OBJECT;
    Device_GenericParms parameters{s->link->lid, 0, 0, s->timeoutMs};
    const ViStatus status = coreCall(*s->link->channel, procedure, xdr_Device_GenericParms, &parameters, decode, result,
                                     kShortReply, withSlack(DeadlineAfter(s->timeoutMs)), waker);
    return failed(status) ? status : fromDevice(result->error);
}

} // namespace

ViStatus Vxi11Visa::clear(ViSession vi)
{
    const CallWaker::Call call(waker_);
    Device_Error result{};
    const ViStatus status = linkCall(sessions_.session(vi), device_clear, xdr_Device_Error, &result, waker_);
    freeResults(xdr_Device_Error, &result);
    return status;
}

ViStatus Vxi11Visa::readStb(ViSession vi, std::uint16_t* statusByte)
{
    const CallWaker::Call call(waker_);
    Device_ReadStbResp result{};
    const ViStatus status = linkCall(sessions_.session(vi), device_readstb, xdr_Device_ReadStbResp, &result, waker_);
    freeResults(xdr_Device_ReadStbResp, &result);
    *statusByte = failed(status) ? 0 : result.stb;
    return status;
}

// The message goes in as many device_writes as the device needs: one that takes only part of it
// is sent the rest, one that takes nothing is an error rather than a message lost.
ViStatus Vxi11Visa::printLine(ViSession vi, std::string_view command)
{
    const CallWaker::Call call(waker_);
    StreamSessions<Vxi11Link>::Session* s = sessions_.session(vi);
    if (s == nullptr)
        return VI_ERROR_INV_OBJECT;
    std::string message = std::string(command) + "\n";
    const Deadline deadline = DeadlineAfter(s->timeoutMs);
    std::size_t sent = 0;
    while (sent < message.size()) {
        const std::size_t part = std::min(message.size() - sent, s->link->maxWrite);
        const bool last = sent + part == message.size();
        Device_WriteParms parameters{s->link->lid,
                                     static_cast<u_long>(MsLeft(deadline)),
                                     0,
                                     last ? DEVICE_FLAG_END : 0,
                                     {static_cast<u_int>(part), message.data() + sent}};
        Device_WriteResp result{};
        ViStatus status = coreCall(*s->link->channel, device_write, xdr_Device_WriteParms, &parameters,
                                   xdr_Device_WriteResp, &result, kShortReply, withSlack(deadline), waker_);
        freeResults(xdr_Device_WriteResp, &result);
        if (!failed(status))
            status = fromDevice(result.error);
        if (failed(status))
            return status;
        if (result.size == 0)
            return VI_ERROR_IO;
        sent += std::min<std::size_t>(result.size, part);
    }
    return VI_SUCCESS;
}

// The reply is read to its END within the session's time-out, whatever the capacity, so the rest
// of a long reply never answers a later query; a device_read that brings more than it was asked
// for is refused.
ViStatus Vxi11Visa::readLine(ViSession vi, std::string* reply, std::size_t capacity)
{
    reply->clear();
    const CallWaker::Call call(waker_);
    StreamSessions<Vxi11Link>::Session* s = sessions_.session(vi);
    if (s == nullptr)
        return VI_ERROR_INV_OBJECT;
    const Deadline deadline = DeadlineAfter(s->timeoutMs);
    for (;;) {
        Device_ReadParms parameters{s->link->lid, kReadRequest, static_cast<u_long>(MsLeft(deadline)), 0, 0, 0};
        Device_ReadResp result{};
        ViStatus status = coreCall(*s->link->channel, device_read, xdr_Device_ReadParms, &parameters,
                                   xdrBoundedReadReply, &result, kReadReply, withSlack(deadline), waker_);
        if (!failed(status))
            status = fromDevice(result.error);
        if (!failed(status))
            AppendKept(reply, std::string_view(result.data.data_val, result.data.data_len), capacity);
        const bool end = (result.reason & DEVICE_REASON_END) != 0 || result.data.data_len == 0;
        freeResults(xdr_Device_ReadResp, &result);
        if (failed(status) || end)
            return status;
        if (MsLeft(deadline) == 0)
            return VI_ERROR_TMO;
    }
}

} // namespace visa
