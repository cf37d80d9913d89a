#pragma once

#include "visa/stream_io.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <rpc/types.h>
#include <rpc/xdr.h>

namespace visa {

// ONC RPC calls over one TCP connection, each bounded as a whole by its deadline and cut off by
// its waker. libtirpc's own client bounds each read() of a reply, not the call: a peer that
// trickles its reply, answers with other calls' ids or claims a huge record holds it as long as
// it likes. Here the calls and replies are its XDR routines over records of our own: a reply is
// the record with the call's id (others, late ones of calls given up, are dropped), and a record
// longer than the call allows is refused as it comes, never held. A call given up leaves the
// stream where it was; the next call goes on from there.
class RpcChannel {
public:
    RpcChannel(int fd, std::uint32_t program, std::uint32_t version);
    ~RpcChannel();
    RpcChannel(const RpcChannel&) = delete;
    RpcChannel& operator=(const RpcChannel&) = delete;

    // An XDR routine over a call's arguments or its results.
    using Coder = std::function<bool(XDR*)>;

    // Calls `procedure`, its arguments written by `encode`, its results read by `decode` (what
    // that allocates the caller frees, whatever the outcome). VI_ERROR_TMO when the deadline
    // passed or the waker cut the call off, VI_ERROR_CONN_LOST when the connection broke,
    // VI_ERROR_NSUP_OPER when the peer has no such procedure, VI_ERROR_IO when the reply was
    // longer than `replyLimit` bytes or no answer to the call.
    ViStatus call(std::uint32_t procedure, const Coder& encode, const Coder& decode, std::size_t replyLimit,
                  Deadline deadline, const CallWaker& waker);

private:
    enum class Record { Whole, TooLong, Failed };
    ViStatus flush(Deadline deadline, const CallWaker& waker);
    // The next record (only its first bytes when it is too long) in `record`.
    Record nextRecord(std::string* record, std::size_t limit, Deadline deadline, const CallWaker& waker,
                      ViStatus* status);
    // Takes received bytes into the record coming in; true once it is whole or too long.
    bool take(std::size_t limit, Record* outcome);
    ViStatus receive(Deadline deadline, const CallWaker& waker);

    int fd_;
    std::uint32_t program_;
    std::uint32_t version_;
    std::uint32_t xid_;
    bool lost_ = false;
    std::string unsent_;   // what is left of a call that was given up while it went out
    std::string received_; // bytes received and not yet taken into a record
    // The record coming in: its fragment's header while it arrives, what is left of the fragment,
    // whether it is the record's last, and whether the record is being dropped as too long.
    std::string header_;
    std::string record_;
    std::uint32_t fragmentLeft_ = 0;
    bool lastFragment_ = false;
    bool dropping_ = false;
};

} // namespace visa
