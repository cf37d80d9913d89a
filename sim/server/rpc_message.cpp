/*
 * Turns the bytes of one RPC message into a call and builds the reply messages. ParseRpcCall walks
 * the header with a bounds-checked cursor and leaves the arguments as raw XDR, which a service
 * decodes once it knows the procedure. Each reply starts with the same six-word accepted header,
 * followed by an encoded result, a version range or nothing.
 */
#include "sim/server/rpc_message.h"

#include <vector>

namespace sim {
namespace {

// The longest credential or verifier the protocol allows.
constexpr std::uint32_t kLongestAuth = 400;

// Reads forward through a message. `at` never passes the end of `text`, so the unsigned
// `text.size() - at` cannot wrap.
struct Cursor {
    std::string_view text;
    std::size_t at = 0;

    bool word(std::uint32_t* value)
    {
        if (text.size() - at < 4)
            return false;
        // Going through unsigned char keeps bytes from 0x80 up from sign-extending into the higher
        // bits. Words are big-endian: 00 01 86 A0 reads as 100000.
        const auto byte = [this](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + i])); };
        *value = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        at += 4;
        return true;
    }
    bool skipAuth()
    {
        std::uint32_t flavor = 0;
        std::uint32_t length = 0;
        // The length is limited before it is rounded up, so the sum below cannot overflow.
        if (!word(&flavor) || !word(&length) || length > kLongestAuth)
            return false;
        // XDR pads opaque data to whole words: a length of 5 takes 8 bytes, 8 takes 8 and 0 takes
        // none.
        const std::size_t padded = (length + 3) / 4 * 4;
        if (text.size() - at < padded)
            return false;
        at += padded;
        return true;
    }
};

void appendWord(std::string* out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<char>(value >> shift & 0xFF));
}

// xid, REPLY, MSG_ACCEPTED, a null verifier and the accept status.
std::string acceptedHeader(std::uint32_t xid, accept_stat status)
{
    std::string out;
    for (const std::uint32_t word : {xid, std::uint32_t{REPLY}, std::uint32_t{MSG_ACCEPTED}, std::uint32_t{AUTH_NONE}, 0u,
                                     static_cast<std::uint32_t>(status)})
        appendWord(&out, word);
    return out;
}

}  // namespace

std::optional<RpcCall> ParseRpcCall(std::string_view record)
{
    Cursor cursor{record};
    RpcCall call;
    std::uint32_t type = 0;
    std::uint32_t rpcVersion = 0;
    // The reads must follow the header's order on the wire, and the first failure ends the chain.
    // The two skipped fields are the credential and the verifier.
    if (!cursor.word(&call.xid) || !cursor.word(&type) || type != CALL || !cursor.word(&rpcVersion) || rpcVersion != 2 ||
        !cursor.word(&call.program) || !cursor.word(&call.version) || !cursor.word(&call.procedure) ||
        !cursor.skipAuth() || !cursor.skipAuth())
        return std::nullopt;
    // A view into `record`, not a copy: the caller must keep the record alive and in place while
    // it uses the arguments.
    call.arguments = record.substr(cursor.at);
    return call;
}

bool DecodeRpcArguments(const RpcCall& call, xdrproc_t routine, void* arguments)
{
    // The XDR stream only reads the bytes; it takes them without const.
    std::vector<char> bytes(call.arguments.begin(), call.arguments.end());
    XDR stream{};
    xdrmem_create(&stream, bytes.data(), static_cast<u_int>(bytes.size()), XDR_DECODE);
    const bool decoded = routine(&stream, arguments) != 0;
    xdr_destroy(&stream);
    return decoded;
}

// Runs the routine in its freeing mode: it releases what decoding allocated inside `arguments`,
// not the structure itself.
void FreeRpcArguments(xdrproc_t routine, void* arguments)
{
    xdr_free(routine, static_cast<char*>(arguments));
}

std::string RpcSuccess(std::uint32_t xid, xdrproc_t routine, const void* result)
{
    std::string out = acceptedHeader(xid, SUCCESS);
    void* data = const_cast<void*>(result);  // encoding only reads it
    // A sizing pass gives the exact room the result needs; for xdr_void that is 0, and the reply
    // is the 24-byte header alone.
    std::vector<char> body(xdr_sizeof(routine, data));
    XDR stream{};
    xdrmem_create(&stream, body.data(), static_cast<u_int>(body.size()), XDR_ENCODE);
    const bool encoded = routine(&stream, data) != 0;
    const u_int length = xdr_getpos(&stream);
    xdr_destroy(&stream);
    // The success header already built is dropped, so a client never sees SUCCESS followed by a
    // broken result.
    if (!encoded)
        return RpcRefusal(xid, SYSTEM_ERR);
    out.append(body.data(), length);
    return out;
}

std::string RpcRefusal(std::uint32_t xid, accept_stat why)
{
    return acceptedHeader(xid, why);
}

std::string RpcVersionMismatch(std::uint32_t xid, std::uint32_t lowest, std::uint32_t highest)
{
    std::string out = acceptedHeader(xid, PROG_MISMATCH);
    appendWord(&out, lowest);
    appendWord(&out, highest);
    return out;
}

}  // namespace sim
