// The Prologix backend against the simulated bench behind an emulated adapter, on TCP and on a
// pseudo-terminal: the same behaviour the socket backend keeps (queries, a long reply cut, a
// late reply never taken as the next answer, a lost adapter without a hang), its resource names,
// and the escaping that lets every byte of a message through the adapter.
#include "bench_text.h"
#include "fake_peer.h"
#include "t530_sim_process.h"
#include "temp_folder.h"
#include "visa/prologix_visa.h"
#include "visa/resource_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace testing_support;
using namespace visa;

struct AdapterBench {
    AdapterBench(bool serial, const std::string& text)
        : server(folder.write("bench.ini", text), {serial ? "--prologix-pty" : "--prologix", serial ? "yes" : "0"})
    {
        visa.openDefaultRM(&rm);
    }
    ViSession open(const std::string& resource)
    {
        ViSession vi = VI_NULL;
        EXPECT_EQ(visa.open(rm, server.prologixResource(resource), VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi), VI_SUCCESS);
        return vi;
    }
    std::string query(ViSession vi, const std::string& command, ViStatus* status = nullptr)
    {
        return QueryThrough(visa, vi, command, status);
    }

    TempFolder folder;
    T530SimProcess server;
    PrologixVisa visa;
    ViSession rm = VI_NULL;
};

class PrologixLink : public testing::TestWithParam<bool> {};

std::string linkName(const testing::TestParamInfo<bool>& serial)
{
    return serial.param ? "Serial" : "Tcp";
}

// Two instruments behind one adapter, each session to its own address, in any order.
TEST_P(PrologixLink, QueriesEachInstrumentBehindTheOneAdapter)
{
    AdapterBench b(GetParam(), ServedBenchText());
    const ViSession testSet = b.open(kServedTestSet);
    const ViSession meter = b.open("GPIB0::13::INSTR");
    ViStatus status = VI_ERROR_SYSTEM_ERROR;
    EXPECT_EQ(b.query(testSet, "*idn?", &status), kServedTestSetIdentity + "\n");
    EXPECT_EQ(status, VI_SUCCESS);
    EXPECT_EQ(b.query(meter, "*idn?"), "Vantor Instruments,VP4418,MY41001234,A1.05.00\n");
    EXPECT_EQ(b.query(testSet, "*opt?"), "002 RF Source 2,003 Omniloop\n");
    EXPECT_EQ(b.visa.printLine(testSet, "*cls"), VI_SUCCESS);
    EXPECT_EQ(b.visa.clear(testSet), VI_SUCCESS);
    EXPECT_EQ(b.query(testSet, "syst:err?"), "+0,\"No error\"\n");
    ViAttrState value = 0;
    EXPECT_EQ(b.visa.getAttribute(meter, VI_ATTR_INTF_TYPE, &value), VI_SUCCESS);
    EXPECT_EQ(value, VI_INTF_GPIB);
    EXPECT_EQ(b.visa.getAttribute(meter, VI_ATTR_GPIB_PRIMARY_ADDR, &value), VI_SUCCESS);
    EXPECT_EQ(value, 13u);
    // A session closed and opened again finds the adapter as it left it.
    EXPECT_EQ(b.visa.close(testSet), VI_SUCCESS);
    const ViSession again = b.open(kServedTestSet);
    EXPECT_EQ(b.query(again, "*idn?"), kServedTestSetIdentity + "\n");
    EXPECT_EQ(b.visa.close(b.rm), VI_SUCCESS);
    EXPECT_EQ(b.visa.openObjects(), 0u);
    EXPECT_TRUE(b.server.stopAndTakeRejected().empty());
}

// A reply past the buffer is cut, its rest dropped whole: the next query gets its own answer.
TEST_P(PrologixLink, ALongReplyIsCutAndItsRestNeverAnswersTheNextQuery)
{
    AdapterBench b(GetParam(),
                   ServedBenchText("Fault = kind=given-reply; on=*OPT?; times=1; text=" + std::string(3000, 'x') + "\n"));
    const ViSession vi = b.open(kServedTestSet);
    EXPECT_EQ(b.query(vi, "*opt?"), std::string(511, 'x'));
    EXPECT_EQ(b.query(vi, "*idn?"), kServedTestSetIdentity + "\n");
}

// A reply that comes after its read timed out is never taken as the next answer, and a read
// longer than the adapter's own time-out (3 s at most) asks it again until the session's passes.
TEST_P(PrologixLink, ReadsOutlastTheAdaptersTimeOutAndLateRepliesAreDropped)
{
    AdapterBench b(GetParam(), SlowTestSetText("Fault = kind=slow-reply; on=*IDN?; times=1; delay=150\n"
                                               "Fault = kind=slow-reply; on=*OPT?; times=1; delay=3400\n"));
    const ViSession vi = b.open(kServedTestSet);
    ASSERT_EQ(b.visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 30), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    b.query(vi, "*idn?", &status);
    EXPECT_EQ(status, VI_ERROR_TMO);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the late reply is there by now
    ASSERT_EQ(b.visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    EXPECT_EQ(b.query(vi, "*opt?", &status), "002 RF Source 2,003 Omniloop\n");
    EXPECT_EQ(status, VI_SUCCESS);
}

TEST_P(PrologixLink, AnAdapterThatGoesLosesItsSessionsWithoutAHang)
{
    AdapterBench b(GetParam(), ServedBenchText());
    const ViSession vi = b.open(kServedTestSet);
    ASSERT_EQ(b.query(vi, "*idn?"), kServedTestSetIdentity + "\n");
    b.server.kill();
    const auto start = std::chrono::steady_clock::now();
    ViStatus status = VI_SUCCESS;
    b.query(vi, "*idn?", &status);
    EXPECT_EQ(status, VI_ERROR_CONN_LOST);
    EXPECT_EQ(b.visa.printLine(vi, "*cls"), VI_ERROR_CONN_LOST);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

INSTANTIATE_TEST_SUITE_P(Links, PrologixLink, testing::Bool(), linkName);

// Whatever answers at the adapter's address must say it is a Prologix adapter before anything is
// sent to it: a raw SCPI instrument would take the set-up for messages.
TEST(PrologixVisa, APeerThatIsNoAdapterIsNotOpened)
{
    FakePeer peer([](const std::string& line) { return "re:" + line + "\n"; });
    const std::string socket = peer.resource();  // "TCPIP0::127.0.0.1::<port>::SOCKET"
    const std::size_t end = socket.rfind("::");
    const std::size_t begin = socket.rfind("::", end - 1) + 2;
    const std::string port = socket.substr(begin, end - begin);
    PrologixVisa visa;
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    visa.openDefaultRM(&rm);
    EXPECT_EQ(visa.open(rm, "PRLGX-TCPIP::127.0.0.1::" + port + "::14::INSTR", 0, 0, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(visa.open(rm, "GPIB0::14::INSTR", 0, 0, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(visa.open(rm, "PRLGX-ASRL::/dev/no-such-adapter::14::INSTR", 0, 0, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, VI_NULL);
}

// The adapter serves one client at a time: the connection kept between sessions is let go, once
// no session uses it, for another program.
TEST(PrologixVisa, TheAdapterKeptBetweenSessionsIsLetGoForAnotherProgram)
{
    AdapterBench b(false, ServedBenchText());
    const ViSession vi = b.open(kServedTestSet);
    EXPECT_EQ(b.query(vi, "*idn?"), kServedTestSetIdentity + "\n");
    EXPECT_EQ(b.visa.close(vi), VI_SUCCESS);
    PrologixVisa other;
    ViSession rm = VI_NULL;
    other.openDefaultRM(&rm);
    ViSession theirs = VI_NULL;
    EXPECT_EQ(other.open(rm, b.server.prologixResource(kServedTestSet), VI_NO_LOCK, VI_TMO_IMMEDIATE, &theirs),
              VI_ERROR_RSRC_NFOUND);  // the adapter still serves us
    b.visa.releaseIdleLinks();
    ASSERT_EQ(other.open(rm, b.server.prologixResource(kServedTestSet), VI_NO_LOCK, VI_TMO_IMMEDIATE, &theirs),
              VI_SUCCESS);
    EXPECT_EQ(QueryThrough(other, theirs, "*idn?"), kServedTestSetIdentity + "\n");
}

// An adapter whose serial poll answers no number gives no status byte.
TEST(PrologixVisa, ASerialPollAnsweredWithNoNumberIsAnError)
{
    FakePeer peer([](const std::string& line) -> std::string {
        if (line == "++ver")
            return "Prologix GPIB-ETHERNET version 1.6.6.0\r\n";
        return line == "++spoll" ? "7x\r\n" : "";
    });
    const std::string socket = peer.resource();  // "TCPIP0::127.0.0.1::<port>::SOCKET"
    const std::size_t end = socket.rfind("::");
    const std::size_t begin = socket.rfind("::", end - 1) + 2;
    PrologixVisa visa;
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    visa.openDefaultRM(&rm);
    ASSERT_EQ(visa.open(rm, "PRLGX-TCPIP::127.0.0.1::" + socket.substr(begin, end - begin) + "::14::INSTR", 0, 0, &vi),
              VI_SUCCESS);
    std::uint16_t statusByte = 0xFFFF;
    EXPECT_EQ(visa.readStb(vi, &statusByte), VI_ERROR_IO);
    EXPECT_EQ(statusByte, 0);
}

TEST(PrologixResourceName, IsReadWithItsAdapterAndAddress)
{
    struct Case {
        const char* name;
        bool valid;
        const char* adapter;
        int address;
    } cases[] = {
        {"PRLGX-TCPIP::gpib.lab.example::14::INSTR", true, "tcp:gpib.lab.example:1234", 14},
        {"prlgx-tcpip::10.0.0.7::4000::3::instr", true, "tcp:10.0.0.7:4000", 3},
        {"PRLGX-TCPIP::[::1]::30::INSTR", true, "tcp:::1:1234", 30},
        {"PRLGX-ASRL::/dev/ttyUSB0::14::INSTR", true, "serial:/dev/ttyUSB0", 14},
        {"PRLGX-TCPIP::host::31::INSTR", false, "", 0},
        {"PRLGX-TCPIP::host::0::14::INSTR", false, "", 0},
        {"PRLGX-TCPIP::host;reboot::14::INSTR", false, "", 0},
        {"PRLGX-ASRL::ttyUSB0::14::INSTR", false, "", 0},
        {"PRLGX-ASRL::/dev/../etc/passwd::14::INSTR", false, "", 0},
        {"PRLGX-ASRL::/dev/ttyUSB0::4000::14::INSTR", false, "", 0},
        {"PRLGX-TCPIP::host::14::SOCKET", false, "", 0},
        {"TCPIP0::host::5025::SOCKET", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PrologixResource> parsed = parsePrologixResource(c.name);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(parsed->adapter(), c.adapter);
            EXPECT_EQ(parsed->address, c.address);
        }
    }
}

// Every byte of a message reaches the instrument: the adapter's own characters are escaped.
TEST(PrologixVisa, EscapesWhatTheAdapterWouldTakeForItsOwn)
{
    EXPECT_EQ(PrologixEscaped("*idn?\n"), "*idn?\x1b\n");
    EXPECT_EQ(PrologixEscaped("pow +5\r\n"), "pow \x1b+5\x1b\r\x1b\n");
    EXPECT_EQ(PrologixEscaped("++read"), "\x1b+\x1b+read");
    EXPECT_EQ(PrologixEscaped(std::string("a\x1b") + "b"), "a\x1b\x1b" "b");
    EXPECT_EQ(PrologixEscaped("%s"), "%s");
}

}  // namespace
