#include "visa/vxi11_visa.h"

#include "visa/resource_name.h"

#include <vxi11.h>

#include <csignal>
#include <netdb.h>
#include <pthread.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace visa {
namespace {

// Beyond the device's own time-out, the RPC call is given this long to come back.
constexpr std::uint32_t kCallSlackMs = 1000;
constexpr unsigned long kReadRequest = 65536;

// libtirpc writes with write(): a connection the gateway closed would raise SIGPIPE and end the
// program. While a call goes on, the thread holds the signal back, and one it raised is taken
// before it lets the signal through again, so the call just fails as a lost connection.
class PipeSignalHeld {
public:
    PipeSignalHeld()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &before_);
    }
    ~PipeSignalHeld()
    {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1 && sigismember(&before_, SIGPIPE) == 0) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec now{0, 0};
            sigtimedwait(&pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t before_{};
};

timeval asTimeval(std::uint32_t ms)
{
    return {static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
}

// A client on the host's core channel: at `port`, or where the host's portmapper says.
CLIENT* connectCore(const std::string& host, std::uint16_t port)
{
    if (port == 0)
        return clnt_create(host.c_str(), DEVICE_CORE, DEVICE_CORE_VERSION, "tcp");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return nullptr;
    sockaddr_in address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    ::freeaddrinfo(found);
    address.sin_port = htons(port);
    int socket = RPC_ANYSOCK;
    return clnttcp_create(&address, DEVICE_CORE, DEVICE_CORE_VERSION, &socket, 0, 0);
}

ViStatus fromCall(clnt_stat call, long error)
{
    if (call == RPC_TIMEDOUT)
        return VI_ERROR_TMO;
    if (call != RPC_SUCCESS)
        return VI_ERROR_CONN_LOST;
    if (error == DEVICE_ERROR_NONE)
        return VI_SUCCESS;
    if (error == DEVICE_ERROR_IO_TIMEOUT)
        return VI_ERROR_TMO;
    return error == DEVICE_ERROR_INVALID_ADDRESS || error == DEVICE_ERROR_NOT_ACCESSIBLE ? VI_ERROR_RSRC_NFOUND : VI_ERROR_IO;
}

}  // namespace

struct Vxi11Link {
    Vxi11Link(CLIENT* rpc, long link) : client(rpc), lid(link) {}
    ~Vxi11Link()
    {
        const PipeSignalHeld held;
        Device_Error ignored{};
        Device_Link link = lid;
        destroy_link_1(&link, &ignored, client);
        clnt_destroy(client);
    }
    Vxi11Link(const Vxi11Link&) = delete;
    Vxi11Link& operator=(const Vxi11Link&) = delete;

    // Bounds the next call by the session's time-out.
    void bound(std::uint32_t timeoutMs)
    {
        timeval limit = asTimeval(timeoutMs + kCallSlackMs);
        clnt_control(client, CLSET_TIMEOUT, reinterpret_cast<char*>(&limit));
    }

    CLIENT* client;
    long lid;
};

Vxi11Visa::Vxi11Visa() : StreamVisa(VI_INTF_TCPIP, VI_ATTR_INTF_NUM) {}

Vxi11Visa::~Vxi11Visa()
{
    sessions_.clear();
}

void Vxi11Visa::usePort(const std::string& resource, std::uint16_t port)
{
    if (const std::optional<Vxi11Resource> target = parseVxi11Resource(resource))
        ports_[target->host] = port;
}

ViStatus Vxi11Visa::open(ViSession rm, const std::string& resource, std::uint32_t, std::uint32_t, ViSession* vi)
{
    *vi = VI_NULL;
    if (!sessions_.isManager(rm))
        return VI_ERROR_INV_OBJECT;
    const std::optional<Vxi11Resource> target = parseVxi11Resource(resource);
    if (!target)
        return VI_ERROR_INV_RSRC_NAME;
    const auto port = ports_.find(target->host);
    CLIENT* client = connectCore(target->host, port == ports_.end() ? 0 : port->second);
    if (client == nullptr)
        return VI_ERROR_RSRC_NFOUND;
    timeval limit = asTimeval(kDefaultTimeoutMs);
    clnt_control(client, CLSET_TIMEOUT, reinterpret_cast<char*>(&limit));
    std::string device = target->device;
    Create_LinkParms parameters{0, 0, 0, device.data()};
    Create_LinkResp created{};
    // The call first: its result is read only after it has come back.
    const PipeSignalHeld held;
    const clnt_stat called = create_link_1(&parameters, &created, client);
    const ViStatus status = fromCall(called, created.error);
    if (failed(status)) {
        clnt_destroy(client);
        return status == VI_ERROR_CONN_LOST ? VI_ERROR_RSRC_NFOUND : status;
    }
    *vi = sessions_.add(rm, target->board, std::make_shared<Vxi11Link>(client, created.lid));
    return VI_SUCCESS;
}

namespace {

// A call of the core channel that takes only the link (device_clear, device_readstb), bounded by
// the session's time-out.
template <typename Result>
ViStatus linkCall(StreamSessions<Vxi11Link>::Session* s,
                  clnt_stat (*call)(Device_GenericParms*, Result*, CLIENT*), Result* result)
{
    if (s == nullptr)
        return VI_ERROR_INV_OBJECT;
    s->link->bound(s->timeoutMs);
    Device_GenericParms parameters{s->link->lid, 0, 0, s->timeoutMs};
    const PipeSignalHeld held;
    const clnt_stat called = call(&parameters, result, s->link->client);
    return fromCall(called, result->error);
}

}  // namespace

ViStatus Vxi11Visa::clear(ViSession vi)
{
    const CallWaker::Call call(waker_);
    Device_Error result{};
    return linkCall(sessions_.session(vi), device_clear_1, &result);
}

ViStatus Vxi11Visa::readStb(ViSession vi, std::uint16_t* statusByte)
{
    const CallWaker::Call call(waker_);
    Device_ReadStbResp result{};
    const ViStatus status = linkCall(sessions_.session(vi), device_readstb_1, &result);
    *statusByte = failed(status) ? 0 : result.stb;
    return status;
}

ViStatus Vxi11Visa::printLine(ViSession vi, std::string_view command)
{
    const CallWaker::Call call(waker_);
    StreamSessions<Vxi11Link>::Session* s = sessions_.session(vi);
    if (s == nullptr)
        return VI_ERROR_INV_OBJECT;
    std::string message = std::string(command) + "\n";
    s->link->bound(s->timeoutMs);
    Device_WriteParms parameters{s->link->lid, s->timeoutMs, 0, DEVICE_FLAG_END,
                                 {static_cast<u_int>(message.size()), message.data()}};
    Device_WriteResp result{};
    const PipeSignalHeld held;
    const clnt_stat called = device_write_1(&parameters, &result, s->link->client);
    return fromCall(called, result.error);
}

ViStatus Vxi11Visa::readLine(ViSession vi, std::string* reply, std::size_t capacity)
{
    reply->clear();
    const CallWaker::Call call(waker_);
    StreamSessions<Vxi11Link>::Session* s = sessions_.session(vi);
    if (s == nullptr)
        return VI_ERROR_INV_OBJECT;
    // Read to the END whatever the capacity, so the rest of a long reply never answers a later
    // query.
    for (;;) {
        s->link->bound(s->timeoutMs);
        Device_ReadParms parameters{s->link->lid, kReadRequest, s->timeoutMs, 0, 0, 0};
        Device_ReadResp result{};
        const PipeSignalHeld held;
        const clnt_stat called = device_read_1(&parameters, &result, s->link->client);
        const ViStatus status = fromCall(called, result.error);
        if (!failed(status))
            AppendKept(reply, std::string_view(result.data.data_val, result.data.data_len), capacity);
        const bool end = (result.reason & DEVICE_REASON_END) != 0 || result.data.data_len == 0;
        xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&result));
        if (failed(status) || end)
            return status;
    }
}

}  // namespace visa
