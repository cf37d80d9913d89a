// The t530-sim VXI-11 gateway as a VXI-11 client sees it, call by call.

#include "served_power_meter.h"
#include "t530_sim_process.h"
#include "temp_folder.h"
#include "vxi11_rpc_test_client.h"

#include <gtest/gtest.h>

#include <rpc/pmap_prot.h>

namespace {

using namespace testing_support;


// The reasons are bits of one word and can be combined: a read that stops at the term character
// and also finishes the message reports 2 and 4 together, which is 6.
constexpr long kReasonRequestCount = 1;
constexpr long kReasonEnd = 4;
constexpr long kErrorInvalidLink = 4;
constexpr long kErrorNotSupported = 8;
constexpr long kErrorLocked = 11;

// The folder must be declared before the server, whose initialiser writes the bench file into it.
// Destruction runs in reverse, so the server goes first. Both ports are given as 0, and the tests
// ask the server for the actual ones.
struct Gateway {
    Gateway() : server(folder.write("bench.ini", kServedBench), {"--vxi11", "0", "--portmapper", "0"}) {}
    TempFolder folder;
    T530SimProcess server;
    int core() const { return server.port("vxi11"); }
};

TEST(Vxi11Gateway, AReadGivesAtMostTheSizeAskedForAndEndOnlyWithTheLastPart)
{
    Gateway g;
    RawRpcClient client(g.core());
    const long lid = client.createLink("gpib0,13");
    ASSERT_EQ(client.write(lid, "*IDN?\n"), 0);
    std::string whole;
    long reason = -1;
    long error = -1;
    // At most 20 reads of 5 bytes, so a gateway that never reports the end fails the comparison
    // below instead of looping for ever.
    for (int part = 0; part < 20 && reason != kReasonEnd; ++part) {
        const std::string data = client.read(lid, 5, &reason, &error);
        ASSERT_EQ(error, 0);
        ASSERT_LE(data.size(), 5u);
        if (reason != kReasonEnd) {
            EXPECT_EQ(reason, kReasonRequestCount);
        }
        whole += data;
    }
    EXPECT_EQ(whole, kServedIdentity + "\n");
    // With the term character asked for, a part still ends at the size asked for when the
    // character comes just after it.
    constexpr long kFlagTermChar = 0x80;
    constexpr long kReasonTermChar = 2;
    ASSERT_EQ(client.write(lid, "*IDN?\n"), 0);
    // The size leaves out the newline. The first read is therefore full just before the term
    // character and reports only the count; the second finds the newline alone.
    const auto size = static_cast<std::uint32_t>(kServedIdentity.size());
    EXPECT_EQ(client.read(lid, size, &reason, &error, {.flags = kFlagTermChar, .termChar = '\n'}), kServedIdentity);
    EXPECT_EQ(reason, kReasonRequestCount);
    EXPECT_EQ(client.read(lid, size, &reason, &error, {.flags = kFlagTermChar, .termChar = '\n'}), "\n");
    EXPECT_EQ(reason, kReasonTermChar | kReasonEnd);
}

TEST(Vxi11Gateway, AMessageIsTheInstrumentsOnlyOnceAWriteWithEndEndsIt)
{
    Gateway g;
    RawRpcClient client(g.core());
    const long lid = client.createLink("gpib0,13");
    // The flags of 0 leave out the END mark, so the gateway must hold "*ID" back and join it to
    // "N?\n" from the next write.
    ASSERT_EQ(client.write(lid, "*ID", 0), 0);
    ASSERT_EQ(client.write(lid, "N?\n"), 0);
    EXPECT_EQ(client.read(lid, 1024), kServedIdentity + "\n");
    // Had the first part reached the instrument as a message of its own, it would have left an
    // error to be read here.
    ASSERT_EQ(client.write(lid, "SYST:ERR?\n"), 0);
    EXPECT_EQ(client.read(lid, 1024).substr(0, 2), "+0");
    // Stops the server, so it has to be the last step.
    EXPECT_TRUE(g.server.stopAndTakeRejected().empty());
}

TEST(Vxi11Gateway, ALinkIsItsConnectionsOwnAndEndsWithIt)
{
    Gateway g;
    // Held by pointer so that the test can close this connection midway while the other one stays
    // open.
    auto owner = std::make_unique<RawRpcClient>(g.core());
    RawRpcClient other(g.core());
    long error = -1;
    const long lid = owner->createLink("gpib0,13", true, &error);
    ASSERT_EQ(error, 0);
    // The number is valid on the server but belongs to the other connection, so write, read and
    // destroy must all treat it as unknown.
    EXPECT_EQ(other.write(lid, "*RST\n"), kErrorInvalidLink);
    long readError = -1;
    other.read(lid, 1024, nullptr, &readError);
    EXPECT_EQ(readError, kErrorInvalidLink);
    EXPECT_EQ(other.destroyLink(lid), kErrorInvalidLink);
    // The refused destroy must not have harmed the link: its owner can still use it.
    ASSERT_EQ(owner->write(lid, "*IDN?\n"), 0);
    EXPECT_EQ(owner->read(lid, 1024), kServedIdentity + "\n");
    // Its lock goes with it when its connection closes.
    other.createLink("gpib0,13", true, &error);
    EXPECT_EQ(error, kErrorLocked);
    owner.reset();
    long afterwards = -1;
    // The server notices the closed connection in its own time, so the lock request is repeated
    // until it succeeds, at most 100 times.
    for (int attempt = 0; attempt < 100 && afterwards != 0; ++attempt)
        other.createLink("gpib0,13", true, &afterwards);
    EXPECT_EQ(afterwards, 0);
}

TEST(Vxi11Gateway, ALockKeepsTheOtherLinksOffTheDeviceUntilItIsLetGo)
{
    Gateway g;
    RawRpcClient client(g.core());
    RawRpcClient other(g.core());
    const long holder = client.createLink("gpib0,13");
    const long outsider = other.createLink("gpib0,13");
    // Makes a raw call and returns the device error. A missing, refused or undecodable reply gives
    // -1, which none of the expected codes equals.
    const auto lockCall = [](RawRpcClient& c, std::uint32_t procedure, const std::string& arguments) {
        const std::optional<RawRpcClient::Reply> reply = c.call(procedure, arguments);
        Device_Error result{-1};
        return reply && reply->acceptStatus == 0 && FromXdr(xdr_Device_Error, reply->results, &result) ? result.error : -1;
    };
    // The words are the link, the flags and the lock time-out. With no wait flag and a time-out of
    // 0, a lock held elsewhere is answered at once with error 11.
    const auto lockArguments = [](long lid) { return XdrWord(static_cast<std::uint32_t>(lid)) + XdrWord(0) + XdrWord(0); };
    // Procedure 18 is device_lock and 19 is device_unlock.
    EXPECT_EQ(lockCall(client, 18, lockArguments(holder)), 0);
    EXPECT_EQ(lockCall(other, 18, lockArguments(outsider)), kErrorLocked);
    EXPECT_EQ(other.write(outsider, "*RST\n"), kErrorLocked);
    EXPECT_EQ(lockCall(other, 19, Xdr(xdr_long, outsider)), 12);  // no lock held by this link
    EXPECT_EQ(lockCall(client, 19, Xdr(xdr_long, holder)), 0);
    EXPECT_EQ(other.write(outsider, "*IDN?\n"), 0);
    EXPECT_EQ(other.read(outsider, 1024), kServedIdentity + "\n");
}

TEST(Vxi11Gateway, EveryCoreProcedureIsAnsweredWithADeviceError)
{
    Gateway g;
    RawRpcClient client(g.core());
    const long lid = client.createLink("gpib0,13");
    // Link, flags, lock time-out and I/O time-out. The docmd case appends four more words:
    // command, byte order, data size and the zero length of its data.
    const std::string generic = Xdr(xdr_Device_GenericParms, Device_GenericParms{lid, 0, 0, 1000});
    const std::string word = XdrWord(static_cast<std::uint32_t>(lid));
    struct Procedure {
        std::uint32_t number;
        std::string arguments;
    };
    // trigger, remote, local, enable_srq, docmd, create_intr_chan, destroy_intr_chan
    for (const Procedure& p : std::vector<Procedure>{{14, generic},
                                                     {16, generic},
                                                     {17, generic},
                                                     {20, word + XdrWord(1) + XdrWord(0)},
                                                     {22, generic + XdrWord(0) + XdrWord(0) + XdrWord(0) + XdrWord(0)},
                                                     {25, XdrWord(0) + XdrWord(0) + XdrWord(0) + XdrWord(0) + XdrWord(0)},
                                                     {26, ""}}) {
        SCOPED_TRACE(p.number);
        const std::optional<RawRpcClient::Reply> reply = client.call(p.number, p.arguments);
        ASSERT_TRUE(reply);
        // The call must be accepted at the RPC level, with the refusal carried inside the result,
        // so that clients see a device error and not a failed call.
        EXPECT_EQ(reply->acceptStatus, 0u);  // not PROC_UNAVAIL
        Device_Error result{-1};
        ASSERT_TRUE(FromXdr(xdr_Device_Error, reply->results, &result));
        EXPECT_EQ(result.error, kErrorNotSupported);
        // docmd's reply has its (empty) data besides the error
        EXPECT_EQ(reply->results.size(), p.number == 22 ? 8u : 4u);
    }
    // The link must still work after the seven unsupported calls.
    EXPECT_EQ(client.write(lid, "*IDN?\n"), 0);
    EXPECT_EQ(client.read(lid, 1024), kServedIdentity + "\n");
}

TEST(Vxi11Gateway, ThePortmapperAnswersOverTcpAsOverUdp)
{
    Gateway g;
    RawRpcClient mapper(g.server.port("portmapper"));
    // Procedure 3 of program 100000, version 2, looks up a port. The port field of the request is
    // not used in the lookup, so it is 0.
    const std::optional<RawRpcClient::Reply> port =
        mapper.call(3, Xdr(xdr_pmap, pmap{DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, 0}), 100000, 2);
    ASSERT_TRUE(port);
    u_long told = 0;
    ASSERT_TRUE(FromXdr(xdr_u_long, port->results, &told));
    EXPECT_EQ(told, static_cast<u_long>(g.core()));
    const std::optional<RawRpcClient::Reply> dump = mapper.call(4, "", 100000, 2);
    ASSERT_TRUE(dump);
    // Must start as null: the decoder then allocates the list entries itself.
    pmaplist* list = nullptr;
    ASSERT_TRUE(FromXdr(xdr_pmaplist, dump->results, &list));
    bool core = false;
    for (const pmaplist* entry = list; entry != nullptr; entry = entry->pml_next)
        core = core || (entry->pml_map.pm_prog == DEVICE_CORE && entry->pml_map.pm_port == static_cast<u_long>(g.core()));
    EXPECT_TRUE(core);
    // Frees the entries that decoding allocated. The cast goes through a plain function pointer
    // type because xdr_pmaplist and xdrproc_t have different signatures.
    xdr_free(reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_pmaplist)), reinterpret_cast<char*>(&list));
}

}  // namespace
