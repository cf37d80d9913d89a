/*
 * Speaks ONC RPC by hand over a loopback TCP socket, so that a test decides which bytes reach the
 * server and when. The link shorthands encode their arguments with the XDR routines and go through
 * call(), which frames and sends them and then reads one record. A failure comes back as a value:
 * false, an empty optional, -1 or a marker text. Replies are matched to calls by order alone, as
 * no xid is compared here, so a reply left unread is taken for the next call's.
 */
#include "vxi11_rpc_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace testing_support {

std::string XdrWord(std::uint32_t value)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(value >> shift & 0xFF));
    return out;
}

std::string RpcCallRecord(std::uint32_t xid, std::uint32_t program, std::uint32_t version, std::uint32_t procedure,
                          const std::string& arguments)
{
    // After the xid come 0 for a call and 2 for the RPC version; the last four zeros are the
    // credential and the verifier, each AUTH_NONE with length 0. That makes 40 bytes ahead of the
    // arguments.
    std::string message = XdrWord(xid) + XdrWord(0) + XdrWord(2) + XdrWord(program) + XdrWord(version) +
                          XdrWord(procedure) + XdrWord(0) + XdrWord(0) + XdrWord(0) + XdrWord(0) + arguments;
    // The top bit marks the last fragment and the other 31 hold its length, so a call without
    // arguments is marked 0x80000028.
    return XdrWord(0x80000000u | static_cast<std::uint32_t>(message.size())) + message;
}

RawRpcClient::RawRpcClient(int port, int limitMs) : limitMs_(limitMs)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

RawRpcClient::~RawRpcClient()
{
    ::close(fd_);
}

bool RawRpcClient::send(const std::string& bytes)
{
    std::size_t sent = 0;
    // The limit is for each wait, not the whole send. poll promises room for some bytes only,
    // hence the loop over short sends; MSG_NOSIGNAL turns a closed connection into an error return
    // instead of a SIGPIPE that would end the test program.
    while (sent < bytes.size()) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, limitMs_) <= 0)
            return false;
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// One deadline covers the whole read. Bytes already in out count towards size, and a failed read
// leaves there what had arrived.
bool RawRpcClient::readExactly(std::size_t size, std::string* out)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs_);
    while (out->size() < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char chunk[65536];
        // Asks for no more than is missing: bytes beyond belong to the next mark or reply.
        const ssize_t got = ::recv(fd_, chunk, std::min(sizeof chunk, size - out->size()), MSG_DONTWAIT);
        if (got <= 0)
            return false;
        out->append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

std::optional<RawRpcClient::Reply> RawRpcClient::reply()
{
    std::string message;
    for (bool last = false; !last;) {
        std::string mark;
        if (!readExactly(4, &mark))
            return std::nullopt;
        // Without the unsigned char casts a byte from 0x80 up would be sign-extended and spoil the
        // higher bits.
        const std::uint32_t word = static_cast<std::uint32_t>(static_cast<unsigned char>(mark[0])) << 24 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(mark[1])) << 16 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(mark[2])) << 8 |
                                   static_cast<unsigned char>(mark[3]);
        last = (word & 0x80000000u) != 0;
        std::string fragment;
        if (!readExactly(word & 0x7FFFFFFFu, &fragment))
            return std::nullopt;
        message += fragment;
    }
    // Six words lead the results in an accepted reply with an empty verifier: xid, type, reply
    // status, verifier flavour and length, accept status. The last sits at byte 20.
    if (message.size() < 24)
        return std::nullopt;
    const auto wordAt = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(message[at + i]);
        return value;
    };
    return Reply{wordAt(0), wordAt(20), message.substr(24)};
}

std::optional<RawRpcClient::Reply> RawRpcClient::call(std::uint32_t procedure, const std::string& arguments,
                                                      std::uint32_t program, std::uint32_t version)
{
    if (!send(RpcCallRecord(nextXid_++, program, version, procedure, arguments)))
        return std::nullopt;
    return reply();
}

bool RawRpcClient::closedByServer()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs_);
    // Data still arriving is read and dropped, as the end of the stream shows only behind it. The
    // 50 ms slices bring the loop back to its deadline.
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char chunk[65536];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno == ECONNRESET))
            return true;
    }
    return false;
}

long RawRpcClient::createLink(const std::string& device, bool lockDevice, long* error)
{
    std::string name = device;
    const std::optional<Reply> r =
        call(10, Xdr(xdr_Create_LinkParms, Create_LinkParms{1, lockDevice, 0, name.data()}));
    Create_LinkResp result{};
    // error is written only when a reply was decoded, so a caller who presets it can tell silence
    // from a refusal.
    if (!r || r->acceptStatus != 0 || !FromXdr(xdr_Create_LinkResp, r->results, &result))
        return -1;
    if (error != nullptr)
        *error = result.error;
    return result.error == 0 ? result.lid : -1;
}

long RawRpcClient::write(long lid, const std::string& data, long flags)
{
    std::string bytes = data;
    Device_WriteParms parameters{lid, 2000, 0, flags, {static_cast<u_int>(bytes.size()), bytes.data()}};
    const std::optional<Reply> r = call(11, Xdr(xdr_Device_WriteParms, parameters));
    Device_WriteResp result{};
    if (!r || r->acceptStatus != 0 || !FromXdr(xdr_Device_WriteResp, r->results, &result))
        return -1;
    return result.error;
}

std::string RawRpcClient::read(long lid, std::uint32_t requestSize, long* reason, long* error, Vxi11ReadOptions options)
{
    const std::optional<Reply> r = call(12, Xdr(xdr_Device_ReadParms, Device_ReadParms{lid, requestSize, options.ioTimeoutMs, 0,
                                                                                         options.flags, options.termChar}));
    Device_ReadResp result{};
    if (!r || r->acceptStatus != 0 || !FromXdr(xdr_Device_ReadResp, r->results, &result))
        return "<no reply>";
    // Copied by length, so NUL bytes stay, and before xdr_free releases the buffer the decoder
    // allocated.
    std::string data(result.data.data_val, result.data.data_len);
    if (reason != nullptr)
        *reason = result.reason;
    if (error != nullptr)
        *error = result.error;
    xdr_free(reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_Device_ReadResp)), reinterpret_cast<char*>(&result));
    return data;
}

long RawRpcClient::destroyLink(long lid)
{
    const std::optional<Reply> r = call(23, Xdr(xdr_long, lid));
    Device_Error result{};
    if (!r || r->acceptStatus != 0 || !FromXdr(xdr_Device_Error, r->results, &result))
        return -1;
    return result.error;
}

}  // namespace testing_support
