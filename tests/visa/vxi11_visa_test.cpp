// The VXI-11 backend against the simulated bench behind t530-sim's emulated LAN/GPIB gateway:
// links to two instruments, queries, device clear, the device's time-out, a long reply read to
// its END, a gateway that goes, and its resource names.
#include "bench_text.h"
#include "t530_sim_process.h"
#include "temp_folder.h"
#include "visa/resource_name.h"
#include "visa/vxi11_visa.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace testing_support;
using namespace visa;

// A running gateway with a client that already has its resource manager open. The folder is
// declared before the server because the server's start needs the bench file written there. The
// client learns the server's actual port through usePort before anything is opened.
struct GatewayBench {
    explicit GatewayBench(const std::string& text = ServedBenchText())
        : server(folder.write("bench.ini", text), {"--vxi11", "0"})
    {
        visa.usePort(server.vxi11Resource(kServedTestSet), static_cast<std::uint16_t>(server.port("vxi11")));
        visa.openDefaultRM(&rm);
    }
    // A failed open is recorded but does not stop the test; the caller then goes on with whatever
    // handle open() left.
    ViSession open(const std::string& resource)
    {
        ViSession vi = VI_NULL;
        EXPECT_EQ(visa.open(rm, server.vxi11Resource(resource), VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi), VI_SUCCESS);
        return vi;
    }
    std::string query(ViSession vi, const std::string& command, ViStatus* status = nullptr)
    {
        return QueryThrough(visa, vi, command, status);
    }

    TempFolder folder;
    T530SimProcess server;
    Vxi11Visa visa;
    ViSession rm = VI_NULL;
};

TEST(Vxi11Visa, LinksToEachInstrumentBehindTheGateway)
{
    GatewayBench b;
    const ViSession testSet = b.open(kServedTestSet);
    const ViSession meter = b.open("GPIB0::13::INSTR");
    // Starts as an error, so the VI_SUCCESS expected below can only have come from the query.
    ViStatus status = VI_ERROR_SYSTEM_ERROR;
    EXPECT_EQ(b.query(testSet, "*idn?", &status), kServedTestSetIdentity + "\n");
    EXPECT_EQ(status, VI_SUCCESS);
    EXPECT_EQ(b.query(meter, "*idn?"), "Vantor Instruments,VP4418,MY41001234,A1.05.00\n");
    EXPECT_EQ(b.visa.printLine(testSet, "*cls"), VI_SUCCESS);
    EXPECT_EQ(b.visa.clear(testSet), VI_SUCCESS);
    EXPECT_EQ(b.query(testSet, "syst:err?"), "+0,\"No error\"\n");
    // An address where no instrument is expected: the open must fail, and the count of open
    // objects below shows that it leaves nothing behind.
    ViSession nobody = VI_NULL;
    EXPECT_EQ(b.visa.open(b.rm, b.server.vxi11Resource("GPIB0::7::INSTR"), 0, 0, &nobody), VI_ERROR_RSRC_NFOUND);
    // testSet and meter are still open here. Closing the resource manager must close them too,
    // which the zero count then confirms.
    EXPECT_EQ(b.visa.close(b.rm), VI_SUCCESS);
    EXPECT_EQ(b.visa.openObjects(), 0u);
    EXPECT_TRUE(b.server.stopAndTakeRejected().empty());
}

// The gateway takes many connections at once and one after another, as clients that open a link
// for each query do.
TEST(Vxi11Visa, ManyLinksSideBySideAndOneAfterAnother)
{
    GatewayBench b;
    std::vector<ViSession> open;
    for (int i = 0; i < 40; ++i)
        open.push_back(b.open(kServedTestSet));
    // Each link is queried while the other 39 are still open, so a reply that went to the wrong
    // link or a limit on connections would show.
    for (const ViSession vi : open)
        EXPECT_EQ(b.query(vi, "*idn?"), kServedTestSetIdentity + "\n");
    for (const ViSession vi : open)
        EXPECT_EQ(b.visa.close(vi), VI_SUCCESS);
    // Here each link is closed before the next one opens, which tests that the gateway keeps
    // accepting after earlier links have gone.
    for (int i = 0; i < 40; ++i) {
        const ViSession vi = b.open(kServedTestSet);
        EXPECT_EQ(b.query(vi, "syst:err?"), "+0,\"No error\"\n");
        EXPECT_EQ(b.visa.close(vi), VI_SUCCESS);
    }
}

TEST(Vxi11Visa, TheDevicesTimeOutAndALongReply)
{
    // Each fault applies once: the first *IDN? is answered 500 ms late and the first *OPT? gets
    // 3000 characters. Later queries get the normal replies.
    GatewayBench b(SlowTestSetText("Fault = kind=slow-reply; on=*IDN?; times=1; delay=500\n"
                                   "Fault = kind=given-reply; on=*OPT?; times=1; text=" +
                                   std::string(3000, 'x') + "\n"));
    const ViSession vi = b.open(kServedTestSet);
    // Well below the 500 ms delay, so the first query has to time out.
    ASSERT_EQ(b.visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    b.query(vi, "*idn?", &status);
    EXPECT_EQ(status, VI_ERROR_TMO);
    // Raised above the delay, so that the remaining queries are not cut off by the short limit.
    ASSERT_EQ(b.visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    // Only the first 511 characters are kept, and the line end is lost with the rest. The next
    // query must still get its own answer, not the 2489 characters left over.
    EXPECT_EQ(b.query(vi, "*opt?"), std::string(511, 'x'));
    EXPECT_EQ(b.query(vi, "*idn?"), kServedTestSetIdentity + "\n");
}

TEST(Vxi11Visa, AGatewayThatGoesLosesTheLinkWithoutAHang)
{
    GatewayBench b;
    const ViSession vi = b.open(kServedTestSet);
    ASSERT_EQ(b.query(vi, "*idn?"), kServedTestSetIdentity + "\n");
    // The client is not told: its session stays open and finds out only when the next query uses
    // the link.
    b.server.kill();
    // A steady clock, so a change of the system time during the test cannot spoil the measured
    // span.
    const auto start = std::chrono::steady_clock::now();
    ViStatus status = VI_SUCCESS;
    b.query(vi, "*idn?", &status);
    EXPECT_EQ(status, VI_ERROR_CONN_LOST);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
}

TEST(Vxi11ResourceName, IsReadWithItsHostAndDevice)
{
    // The host and device of a row are compared only when valid is true. The valid rows show that
    // case does not matter, the board number may be left out, the device defaults to inst0, and
    // the brackets round an IPv6 host are dropped.
    struct Case {
        const char* name;
        bool valid;
        const char* host;
        const char* device;
    } cases[] = {
        {"TCPIP0::gw.lab.example::gpib0,14::INSTR", true, "gw.lab.example", "gpib0,14"},
        {"tcpip::10.0.0.7::inst0::instr", true, "10.0.0.7", "inst0"},
        {"TCPIP0::10.0.0.7::INSTR", true, "10.0.0.7", "inst0"},
        {"TCPIP0::[::1]::hpib,7::INSTR", true, "::1", "hpib,7"},
        {"TCPIP0::host::gpib0,14;rm::INSTR", false, "", ""},
        {"TCPIP0::host::5025::SOCKET", false, "", ""},
        {"TCPIP0::host::gpib0,1234::INSTR", false, "", ""},
        {"GPIB0::14::INSTR", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Vxi11Resource> parsed = parseVxi11Resource(c.name);
        // An ASSERT, so that parsed is never dereferenced while empty; a mismatch also ends the
        // test before the later rows.
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(parsed->host, c.host);
            EXPECT_EQ(parsed->device, c.device);
        }
    }
}

}  // namespace
