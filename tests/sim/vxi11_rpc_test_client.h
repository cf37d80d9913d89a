#pragma once

#include <rpc/rpc.h>
#include <vxi11.h>

#include <cstdint>
#include <optional>
#include <string>

namespace testing_support {

// Bytes of one value in XDR, by its routine.
template <typename Value>
std::string Xdr(bool_t (*routine)(XDR*, Value*), Value value)
{
    std::string bytes(xdr_sizeof(reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(routine)), &value), '\0');
    XDR stream{};
    xdrmem_create(&stream, bytes.data(), static_cast<u_int>(bytes.size()), XDR_ENCODE);
    routine(&stream, &value);
    xdr_destroy(&stream);
    return bytes;
}

// A value decoded from XDR bytes, by its routine; false when they do not decode.
template <typename Value>
bool FromXdr(bool_t (*routine)(XDR*, Value*), const std::string& bytes, Value* value)
{
    std::string copy = bytes;
    XDR stream{};
    xdrmem_create(&stream, copy.data(), static_cast<u_int>(copy.size()), XDR_DECODE);
    const bool decoded = routine(&stream, value) != 0;
    xdr_destroy(&stream);
    return decoded;
}

std::string XdrWord(std::uint32_t value);
// A call message (AUTH_NONE) with its one fragment's record mark.
std::string RpcCallRecord(std::uint32_t xid, std::uint32_t program, std::uint32_t version, std::uint32_t procedure,
                          const std::string& arguments);

struct Vxi11ReadOptions {
    std::uint32_t ioTimeoutMs = 2000;
    long flags = 0;
    char termChar = 0;
};

// An RPC client of a loopback TCP port that writes its calls byte by byte as a test says, and
// waits for a reply at most `limitMs` (a reply that never comes fails the test, not holds it).
class RawRpcClient {
public:
    explicit RawRpcClient(int port, int limitMs = 5000);
    ~RawRpcClient();
    RawRpcClient(const RawRpcClient&) = delete;
    RawRpcClient& operator=(const RawRpcClient&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    // Sends everything, false when the server refused it (closed the connection).
    bool send(const std::string& bytes);
    // The next reply's accept status and results; nothing when none came in time.
    struct Reply {
        std::uint32_t xid = 0;
        std::uint32_t acceptStatus = 0;
        std::string results;
    };
    std::optional<Reply> reply();
    // A core channel call and its reply.
    std::optional<Reply> call(std::uint32_t procedure, const std::string& arguments,
                              std::uint32_t program = DEVICE_CORE, std::uint32_t version = DEVICE_CORE_VERSION);
    // The server closed the connection within the limit.
    bool closedByServer();

    // Core channel shorthands; -1 as the link when it was refused.
    long createLink(const std::string& device, bool lockDevice = false, long* error = nullptr);
    long write(long lid, const std::string& data, long flags = DEVICE_FLAG_END);
    // The data, the reason in `reason`, the error in `error`.
    std::string read(long lid, std::uint32_t requestSize, long* reason = nullptr, long* error = nullptr,
                     Vxi11ReadOptions options = {});
    long destroyLink(long lid);

private:
    bool readExactly(std::size_t size, std::string* out);

    int fd_ = -1;
    bool connected_ = false;
    int limitMs_;
    std::uint32_t nextXid_ = 1;
};

}  // namespace testing_support
