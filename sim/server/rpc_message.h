#pragma once

#include <rpc/rpc.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// An ONC RPC call as a server reads it off one record: its header, and its arguments still in XDR.
struct RpcCall {
    std::uint32_t xid = 0;
    std::uint32_t program = 0;
    std::uint32_t version = 0;
    std::uint32_t procedure = 0;
    std::string_view arguments{};
    std::chrono::steady_clock::time_point arrived{};
};

// The call a record holds; nothing when it holds no well-formed call message (a reply, another RPC
// version, credentials longer than the protocol allows, a cut header).
std::optional<RpcCall> ParseRpcCall(std::string_view record);

// Decodes a call's arguments with an XDR routine into `arguments`; false when they do not decode.
// What the routine allocated is the caller's to free (FreeRpcArguments), also on failure.
bool DecodeRpcArguments(const RpcCall& call, xdrproc_t routine, void* arguments);
void FreeRpcArguments(xdrproc_t routine, void* arguments);

// Reply messages, without their record mark.
std::string RpcSuccess(std::uint32_t xid, xdrproc_t routine, const void* result);
// PROG_UNAVAIL, PROC_UNAVAIL, GARBAGE_ARGS: a refusal with no more to it.
std::string RpcRefusal(std::uint32_t xid, accept_stat why);
std::string RpcVersionMismatch(std::uint32_t xid, std::uint32_t lowest, std::uint32_t highest);

// An XDR routine as the RPC library takes it (xdr_void has no parameters in its declaration).
template <typename Routine>
xdrproc_t XdrRoutine(Routine routine)
{
    return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(routine));
}

}  // namespace sim
