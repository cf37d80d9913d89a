#pragma once

#include "sim/server/rpc_server.h"

#include <cstdint>

namespace sim {

// A portmapper (version 2) that knows one program: VXI-11's core channel on `corePort` over TCP.
// It answers GETPORT and DUMP (as rpcinfo -p asks), over TCP and UDP alike, on `ownPort`.
class Portmapper : public RpcService {
public:
    Portmapper(std::uint16_t corePort, std::uint16_t ownPort) : corePort_(corePort), ownPort_(ownPort) {}
    std::optional<std::string> answer(std::uint64_t connection, const RpcCall& call, SteadyTime* retryBy) override;

    static constexpr std::uint32_t kProgram = 100000;
    static constexpr std::uint32_t kVersion = 2;

private:
    std::uint16_t corePort_;
    std::uint16_t ownPort_;
};

}  // namespace sim
