/*
 * Answers portmapper calls from a table of three entries built afresh for each call: the
 * portmapper itself over TCP and UDP, and the VXI-11 core channel over TCP. Checks run from the
 * outside in: program, then version, then procedure and its arguments. A reply comes back on every
 * path, so no call is left waiting in the server.
 */
#include "sim/server/portmapper.h"

#include <vxi11.h>

#include <netinet/in.h>
#include <rpc/pmap_prot.h>
#include <vector>

namespace sim {

std::optional<std::string> Portmapper::answer(std::uint64_t, const RpcCall& call, SteadyTime*)
{
    constexpr std::uint32_t kNull = 0;
    constexpr std::uint32_t kGetPort = 3;
    constexpr std::uint32_t kDump = 4;
    if (call.program != kProgram)
        return RpcRefusal(call.xid, PROG_UNAVAIL);
    // Later versions' clients (rpcbind's) then ask again in version 2.
    if (call.version != kVersion)
        return RpcVersionMismatch(call.xid, kVersion, kVersion);
    std::vector<pmap> known = {{kProgram, kVersion, IPPROTO_TCP, ownPort_},
                               {kProgram, kVersion, IPPROTO_UDP, ownPort_},
                               {DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, corePort_}};
    switch (call.procedure) {
    case kNull:
        return RpcSuccess(call.xid, XdrRoutine(xdr_void), nullptr);
    case kGetPort: {
        pmap asked{};
        const bool decoded = DecodeRpcArguments(call, XdrRoutine(xdr_pmap), &asked);
        if (!decoded)
            return RpcRefusal(call.xid, GARBAGE_ARGS);
        // Port 0 stays when no entry matches, which in this protocol means not registered: asking
        // for the core channel over UDP gets 0.
        u_long port = 0;
        for (const pmap& entry : known) {
            if (entry.pm_prog == asked.pm_prog && entry.pm_vers == asked.pm_vers && entry.pm_prot == asked.pm_prot)
                port = entry.pm_port;
        }
        return RpcSuccess(call.xid, XdrRoutine(xdr_u_long), &port);
    }
    case kDump: {
        // The vector has its full size before the nodes are linked, since growing it afterwards
        // would move them and leave the next pointers dangling.
        std::vector<pmaplist> list(known.size());
        for (std::size_t i = 0; i < known.size(); ++i)
            list[i] = {known[i], i + 1 < known.size() ? &list[i + 1] : nullptr};
        pmaplist* head = list.data();
        return RpcSuccess(call.xid, XdrRoutine(xdr_pmaplist), &head);
    }
    default:
        return RpcRefusal(call.xid, PROC_UNAVAIL);
    }
}

}  // namespace sim
