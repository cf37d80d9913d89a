#include "sim/server/vxi11_gateway.h"

#include "sim/server/reply_wait.h"

#include <vxi11.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <netinet/in.h>
#include <rpc/pmap_prot.h>
#include <rpc/svc.h>
#include <stdexcept>

// rpcgen's dispatcher of the core channel's calls (in its server stub, which declares it nowhere).
extern "C" void device_core_1(svc_req* request, SVCXPRT* transport);

namespace sim {
namespace {

// The one gateway the server runs: the RPC library calls the procedures below without a context.
struct Served {
    SimBench* bench = nullptr;
    double speed = 1.0;
    std::uint16_t corePort = 0;
    std::map<long, std::string> links;  // link id -> resource
    long nextLink = 1;
};
Served served;

const std::string* resourceOf(long lid)
{
    const auto it = served.links.find(lid);
    return it == served.links.end() ? nullptr : &it->second;
}

// An XDR routine as the RPC library takes it (xdr_void has no parameters in its declaration).
template <typename Routine>
xdrproc_t xdrRoutine(Routine routine)
{
    return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(routine));
}

// The portmapper's GETPORT (version 2): the core channel's port over TCP, 0 for anything else.
void portmapper(svc_req* request, SVCXPRT* transport)
{
    constexpr rpcproc_t kNull = 0;
    constexpr rpcproc_t kGetPort = 3;
    if (request->rq_proc == kNull) {
        svc_sendreply(transport, xdrRoutine(xdr_void), nullptr);
        return;
    }
    if (request->rq_proc != kGetPort) {
        svcerr_noproc(transport);
        return;
    }
    pmap asked{};
    if (!svc_getargs(transport, xdrRoutine(xdr_pmap), reinterpret_cast<char*>(&asked))) {
        svcerr_decode(transport);
        return;
    }
    u_long port = asked.pm_prog == DEVICE_CORE && asked.pm_vers == DEVICE_CORE_VERSION && asked.pm_prot == IPPROTO_TCP
                      ? served.corePort
                      : 0;
    svc_sendreply(transport, xdrRoutine(xdr_u_long), reinterpret_cast<char*>(&port));
}

}  // namespace

Vxi11Gateway::Vxi11Gateway(SimBench& bench, double speed)
{
    served.bench = &bench;
    served.speed = speed;
}

Vxi11Gateway::~Vxi11Gateway()
{
    served = Served{};
}

void Vxi11Gateway::serve(int listener, int portmapperListener, std::uint16_t corePort, const std::vector<int>& stopFds)
{
    served.corePort = corePort;
    SVCXPRT* transport = svctcp_create(listener, 0, 0);
    if (transport == nullptr || !svc_register(transport, DEVICE_CORE, DEVICE_CORE_VERSION, device_core_1, 0))
        throw std::runtime_error("cannot serve VXI-11's core channel");
    SVCXPRT* mapper = nullptr;
    if (portmapperListener >= 0) {
        constexpr rpcprog_t kPortmapper = 100000;
        constexpr rpcvers_t kPortmapperVersion = 2;
        mapper = svctcp_create(portmapperListener, 0, 0);
        if (mapper == nullptr || !svc_register(mapper, kPortmapper, kPortmapperVersion, portmapper, 0))
            throw std::runtime_error("cannot serve the portmapper");
    }
    for (;;) {
        std::vector<pollfd> watched(svc_pollfd, svc_pollfd + svc_max_pollfd);
        const std::size_t rpcCount = watched.size();
        for (const int fd : stopFds)
            watched.push_back({fd, POLLIN, 0});
        const int ready = ::poll(watched.data(), watched.size(), -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        bool stop = false;
        for (std::size_t i = rpcCount; i < watched.size(); ++i)
            stop = stop || watched[i].revents != 0;
        if (stop)
            break;
        // Our own copy, as svc_run does: taking a new connection may move the library's array.
        svc_getreq_poll(watched.data(), ready);
    }
    svc_unregister(DEVICE_CORE, DEVICE_CORE_VERSION);
    svc_destroy(transport);
    if (mapper != nullptr) {
        svc_unregister(100000, 2);
        svc_destroy(mapper);
    }
}

}  // namespace sim

using sim::served;

extern "C" {

bool_t create_link_1_svc(Create_LinkParms* parameters, Create_LinkResp* result, svc_req*)
{
    *result = {};
    const std::string device = parameters->device;
    std::string resource;
    if (device == "inst0") {
        const std::vector<std::string> present = served.bench->presentResources();
        resource = present.empty() ? std::string() : present.front();
    } else if (device.rfind("gpib0,", 0) == 0) {
        resource = "GPIB0::" + std::to_string(std::atoi(device.c_str() + 6)) + "::INSTR";
    }
    if (resource.empty() || served.bench->find(resource) == nullptr) {
        result->error = DEVICE_ERROR_INVALID_ADDRESS;
        return 1;
    }
    result->lid = served.nextLink++;
    served.links[result->lid] = resource;
    result->maxRecvSize = 1024 * 1024;
    return 1;
}

bool_t device_write_1_svc(Device_WriteParms* parameters, Device_WriteResp* result, svc_req*)
{
    *result = {};
    const std::string* resource = sim::resourceOf(parameters->lid);
    if (resource == nullptr) {
        result->error = DEVICE_ERROR_INVALID_LINK;
        return 1;
    }
    served.bench->write(*resource, std::string(parameters->data.data_val, parameters->data.data_len),
                        static_cast<std::uint32_t>(parameters->io_timeout));
    result->size = parameters->data.data_len;
    return 1;
}

bool_t device_read_1_svc(Device_ReadParms* parameters, Device_ReadResp* result, svc_req*)
{
    *result = {};
    const std::string* resource = sim::resourceOf(parameters->lid);
    if (resource == nullptr) {
        result->error = DEVICE_ERROR_INVALID_LINK;
        return 1;
    }
    std::string reply;
    if (!sim::AwaitReply(*served.bench, *resource,
                         sim::ReplyDeadlineAfter(static_cast<std::uint32_t>(parameters->io_timeout)), &reply)) {
        result->error = DEVICE_ERROR_IO_TIMEOUT;
        return 1;
    }
    result->data.data_len = static_cast<u_int>(reply.size());
    result->data.data_val = static_cast<char*>(std::malloc(std::max<std::size_t>(reply.size(), 1)));
    std::memcpy(result->data.data_val, reply.data(), reply.size());
    result->reason = DEVICE_REASON_END;
    return 1;
}

bool_t device_readstb_1_svc(Device_GenericParms* parameters, Device_ReadStbResp* result, svc_req*)
{
    *result = {};
    const std::string* resource = sim::resourceOf(parameters->lid);
    std::uint16_t statusByte = 0;
    if (resource == nullptr)
        result->error = DEVICE_ERROR_INVALID_LINK;
    else if (visa::failed(served.bench->serialPoll(*resource, &statusByte,
                                                   static_cast<std::uint32_t>(parameters->io_timeout))))
        result->error = DEVICE_ERROR_IO_TIMEOUT;
    result->stb = static_cast<u_char>(statusByte);
    return 1;
}

bool_t device_clear_1_svc(Device_GenericParms* parameters, Device_Error* result, svc_req*)
{
    *result = {};
    const std::string* resource = sim::resourceOf(parameters->lid);
    if (resource == nullptr)
        result->error = DEVICE_ERROR_INVALID_LINK;
    else
        served.bench->clear(*resource, static_cast<std::uint32_t>(parameters->io_timeout));
    return 1;
}

bool_t destroy_link_1_svc(Device_Link* lid, Device_Error* result, svc_req*)
{
    *result = {};
    result->error = served.links.erase(*lid) != 0 ? DEVICE_ERROR_NONE : DEVICE_ERROR_INVALID_LINK;
    return 1;
}

int device_core_1_freeresult(SVCXPRT*, xdrproc_t free, caddr_t result)
{
    xdr_free(free, result);
    return 1;
}

}  // extern "C"
