// The pieces of the t530-sim RPC server that read what a client sends: record marks and call
// headers.

#include "sim/server/rpc_message.h"
#include "sim/server/rpc_record.h"
#include "vxi11_rpc_test_client.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

TEST(RpcRecordReader, JoinsFragmentsAndSaysWhileARecordIsUnfinished)
{
    // The reader takes records of up to 64 bytes.
    sim::RpcRecordReader reader(64);
    EXPECT_FALSE(reader.inRecord());
    // A mark is four bytes, so the reader must keep these two until the next feed brings the rest.
    ASSERT_TRUE(reader.feed(XdrWord(3).substr(0, 2)));  // half a mark
    EXPECT_TRUE(reader.inRecord());
    ASSERT_TRUE(reader.feed(XdrWord(3).substr(2) + "abc"));  // a fragment, not the last
    EXPECT_TRUE(reader.inRecord());
    EXPECT_FALSE(reader.hasRecord());
    // The top bit of a mark flags the last fragment and the other bits give its length: "de"
    // completes "abc", then "f" is a whole record of its own, so one feed leaves two records
    // queued in order.
    ASSERT_TRUE(reader.feed(XdrWord(0x80000002u) + "de" + XdrWord(0x80000001u) + "f"));
    EXPECT_FALSE(reader.inRecord());
    ASSERT_TRUE(reader.hasRecord());
    EXPECT_EQ(reader.takeRecord(), "abcde");
    EXPECT_EQ(reader.takeRecord(), "f");
    EXPECT_FALSE(reader.hasRecord());
}

TEST(RpcRecordReader, RefusesARecordLongerThanAllowedAtItsMark)
{
    sim::RpcRecordReader exact(64);
    EXPECT_TRUE(exact.feed(XdrWord(0x80000040u)));
    sim::RpcRecordReader beyond(64);
    // 0x41 is 65, one past the limit; the mark alone is refused, before any of its data arrives.
    EXPECT_FALSE(beyond.feed(XdrWord(0x80000041u)));
    sim::RpcRecordReader joined(64);
    // The limit holds for the joined record: 40 and 0x19 (25) bytes each fit, but together make
    // 65.
    EXPECT_FALSE(joined.feed(XdrWord(40) + std::string(40, 'x') + XdrWord(0x80000019u)));
}

struct CallCase {
    const char* name;
    std::string message;
    bool parsed;
};

// Builds the six words that open a call: xid 5, message type (0 call, 1 reply), RPC version,
// program, its version and procedure 12. Credential and verifier follow it.
std::string Header(std::uint32_t type, std::uint32_t rpcVersion)
{
    return XdrWord(5) + XdrWord(type) + XdrWord(rpcVersion) + XdrWord(DEVICE_CORE) + XdrWord(DEVICE_CORE_VERSION) +
           XdrWord(12);
}

TEST(RpcCall, IsReadPastItsCredentialsOrRefused)
{
    // The stated length is 6, but XDR pads the body to 8 bytes; skipping just 6 would misplace the
    // verifier and the arguments after it. The explicit size keeps the zero bytes in the string.
    const std::string unixCredential = XdrWord(1) + XdrWord(6) + std::string("host\0\0\0\0", 8);
    const std::string none = XdrWord(0) + XdrWord(0);
    for (const CallCase& c : std::vector<CallCase>{
             {"no credentials", Header(0, 2) + none + none + "ARGS", true},
             {"a credential of 6 bytes and its padding", Header(0, 2) + unixCredential + none + "ARGS", true},
             {"a reply", Header(1, 2) + none + none + "ARGS", false},
             {"another RPC version", Header(0, 3) + none + none + "ARGS", false},
             {"a credential longer than allowed", Header(0, 2) + XdrWord(1) + XdrWord(404) + std::string(404, 'c') + none, false},
             {"a credential cut short", Header(0, 2) + XdrWord(1) + XdrWord(12) + "abcd", false},
             {"a cut header", Header(0, 2).substr(0, 10), false}}) {
        SCOPED_TRACE(c.name);
        const std::optional<sim::RpcCall> call = sim::ParseRpcCall(c.message);
        ASSERT_EQ(call.has_value(), c.parsed);
        if (!call)
            continue;
        EXPECT_EQ(call->xid, 5u);
        EXPECT_EQ(call->program, static_cast<std::uint32_t>(DEVICE_CORE));
        EXPECT_EQ(call->procedure, 12u);
        EXPECT_EQ(call->arguments, "ARGS");
    }
}

}  // namespace
