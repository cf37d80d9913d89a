// One table of what every backend must do with an instrument, run through each of them against
// the same simulated bench: the simulated backend, a system VISA library, raw sockets, a Prologix
// adapter on TCP and on a serial line, a VXI-11 gateway and a linux-gpib board.
#include "bench_text.h"
#include "case_name.h"
#include "reached_bench.h"

#include <gtest/gtest.h>

#include <chrono>

// Named, not anonymous: the test program's files are compiled as one unit.
namespace conformance {

using namespace testing_support;
using namespace visa;

const std::string kMeter = "GPIB0::13::INSTR";
const std::string kMeterIdentity = "Vantor Instruments,VP4418,MY41001234,A1.05.00";
const std::string kOther = "GPIB0::19::INSTR";
const std::string kOtherIdentity = "Vantor Instruments,GX100,GX0001,1.0";

constexpr std::uint16_t kErrorAvailable = 0x04;
constexpr std::uint16_t kMessageAvailable = 0x10;

// Two instruments that answer at once; the second's "*SRE?" answers 300 ms late, once.
const std::string kBenchText = "[Bench]\nSeed = 3\nState = bench.state\n"
                               "[" + kMeter + "]\nType = PowerMeter\nIdentity = " + kMeterIdentity + "\nLatencyMs = 0\n"
                               "[" + kOther + "]\nType = Generic\nIdentity = " + kOtherIdentity + "\nLatencyMs = 0\n"
                               "Fault = kind=slow-reply; on=*SRE?; times=1; delay=300\n";

// The bench through one backend with its calls traced, a resource manager and a session to each
// instrument open.
class EveryBackend : public testing::TestWithParam<BackendRow> {
protected:
    void SetUp() override
    {
        bench = std::make_unique<ReachedBench>(GetParam().backend, kBenchText, true);
        ASSERT_EQ(visa().openDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(visa().open(rm, kMeter, VI_NO_LOCK, VI_TMO_IMMEDIATE, &meter), VI_SUCCESS);
        ASSERT_EQ(visa().open(rm, kOther, VI_NO_LOCK, VI_TMO_IMMEDIATE, &other), VI_SUCCESS);
    }

    Visa& visa() { return bench->visa(); }
    std::string query(ViSession vi, const std::string& command, ViStatus* status = nullptr)
    {
        return QueryThrough(visa(), vi, command, status);
    }
    std::uint16_t statusByte(ViSession vi)
    {
        std::uint16_t value = 0xFFFF;
        EXPECT_EQ(visa().readStb(vi, &value), VI_SUCCESS);
        return value;
    }
    // Every session closed with the resource manager, and the bench took every command but
    // `expectedRejections` of them.
    void closeAll(std::size_t expectedRejections = 0)
    {
        EXPECT_EQ(visa().close(rm), VI_SUCCESS);
        EXPECT_EQ(bench->rejected(), expectedRejections);
    }

    std::unique_ptr<ReachedBench> bench;
    ViSession rm = VI_NULL;
    ViSession meter = VI_NULL;
    ViSession other = VI_NULL;
};

// Each byte of a message reaches the instrument as sent, whatever the link has to escape, and
// the reply comes back whole up to its END.
TEST_P(EveryBackend, EverySpellingReachesTheInstrumentAndItsReplyComesBackWhole)
{
    struct Case {
        const char* message;
        std::string reply;
    } cases[] = {
        {"*IDN?", kMeterIdentity},
        {"*idn?", kMeterIdentity},
        {"SYST:ERR?", "+0,\"No error\""},
        {"system:error:next?", "+0,\"No error\""},
        {"*ESE +36;*ESE?", "36"},
        {"*ESE 0;*IDN?;*ESE?", kMeterIdentity + ";0"},
        {"*CLS;*OPC?", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ViStatus status = VI_ERROR_SYSTEM_ERROR;
        EXPECT_EQ(query(meter, c.message, &status), c.reply + "\n");
        EXPECT_EQ(status, VI_SUCCESS);
    }
    closeAll();
}

// A reply longer than the caller's buffer is cut to it, and its rest never answers the next query.
TEST_P(EveryBackend, ALongReplyIsCutAndItsRestNeverAnswersTheNextQuery)
{
    std::string longQuery = "*IDN?";
    for (int i = 0; i < 29; ++i)
        longQuery += ";*IDN?";
    std::string reply;
    ASSERT_EQ(visa().queryLine(meter, longQuery, &reply, 100), VI_SUCCESS);
    EXPECT_EQ(reply, (kMeterIdentity + ";" + kMeterIdentity + ";" + kMeterIdentity).substr(0, 99));
    EXPECT_EQ(query(meter, "*OPT?"), "0\n");
    EXPECT_EQ(query(meter, "SYST:ERR?"), "+0,\"No error\"\n");
    closeAll();
}

// A reply that comes after its read has timed out is never taken as the answer to the next query.
TEST_P(EveryBackend, AReplyAfterItsTimeOutIsNeverTheNextAnswer)
{
    ASSERT_EQ(visa().setAttribute(other, VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(query(other, "*SRE?", &status), "");
    EXPECT_EQ(status, VI_ERROR_TMO);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    bench->letTimePass(400);
    ASSERT_EQ(visa().setAttribute(other, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    EXPECT_EQ(query(other, "*IDN?", &status), kOtherIdentity + "\n");
    EXPECT_EQ(status, VI_SUCCESS);
    EXPECT_EQ(query(other, "*SRE?"), "0\n");
    closeAll();
}

// A command the instrument cannot take is no failure of the bus: it is in the instrument's error
// queue, and the status byte says so until it has been read.
TEST_P(EveryBackend, AnUnknownCommandIsInTheErrorQueueAndTheStatusByte)
{
    EXPECT_EQ(visa().printLine(meter, "BOGUS:COMMAND 1"), VI_SUCCESS);
    EXPECT_EQ(statusByte(meter) & kErrorAvailable, kErrorAvailable);
    EXPECT_EQ(statusByte(other), 0);
    EXPECT_EQ(query(meter, "SYST:ERR?"), "-113,\"Undefined header\"\n");
    EXPECT_EQ(statusByte(meter), 0);
    closeAll(1);
}

// Where the link has a serial poll, the status byte shows a reply waiting to be read without
// taking it from the instrument.
TEST_P(EveryBackend, ASerialPollSeesAnUnreadReplyAndLeavesIt)
{
    if (!GetParam().serialPoll)
        GTEST_SKIP() << "a raw socket has no serial poll: its status byte is a query, which discards an unread reply";
    ASSERT_EQ(visa().printLine(meter, "*IDN?"), VI_SUCCESS);
    EXPECT_EQ(statusByte(meter), kMessageAvailable);
    std::string reply;
    EXPECT_EQ(visa().readLine(meter, &reply, 512), VI_SUCCESS);
    EXPECT_EQ(reply, kMeterIdentity + "\n");
    EXPECT_EQ(statusByte(meter), 0);
    closeAll();
}

// Two sessions on one bus: each instrument keeps its own reply while the other is spoken to.
TEST_P(EveryBackend, TwoInstrumentsOnOneBusKeepTheirOwnReplies)
{
    ASSERT_EQ(visa().printLine(meter, "*IDN?"), VI_SUCCESS);
    EXPECT_EQ(query(other, "*IDN?"), kOtherIdentity + "\n");
    std::string reply;
    EXPECT_EQ(visa().readLine(meter, &reply, 512), VI_SUCCESS);
    EXPECT_EQ(reply, kMeterIdentity + "\n");
    EXPECT_EQ(query(other, "*OPT?"), "0\n");
    EXPECT_EQ(query(meter, "*OPT?"), "0\n");
    closeAll();
}

// Device clear drops the instrument's unread reply: the next query gets its own answer.
TEST_P(EveryBackend, DeviceClearDropsTheUnreadReply)
{
    ASSERT_EQ(visa().printLine(meter, "*IDN?"), VI_SUCCESS);
    EXPECT_EQ(visa().clear(meter), VI_SUCCESS);
    if (GetParam().serialPoll) {
        EXPECT_EQ(statusByte(meter), 0);
    }
    EXPECT_EQ(query(meter, "*OPT?"), "0\n");
    closeAll();
}

// A server that dies gives the lost connection at once, not a hang until the time-out, to every
// call that needs it.
TEST_P(EveryBackend, AServerThatGoesIsALostConnectionWithoutAHang)
{
    if (!GetParam().server)
        GTEST_SKIP() << "the bench runs in this process";
    ASSERT_EQ(query(meter, "*IDN?"), kMeterIdentity + "\n");
    bench->killServer();
    ASSERT_EQ(visa().setAttribute(meter, VI_ATTR_TMO_VALUE, 10000), VI_SUCCESS);
    const auto start = std::chrono::steady_clock::now();
    ViStatus status = VI_SUCCESS;
    query(meter, "*IDN?", &status);
    EXPECT_EQ(status, VI_ERROR_CONN_LOST);
    std::uint16_t polled = 0xFFFF;
    EXPECT_EQ(visa().readStb(meter, &polled), VI_ERROR_CONN_LOST);
    EXPECT_EQ(polled, 0);
    EXPECT_EQ(visa().clear(meter), VI_ERROR_CONN_LOST);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// With the trace on, every call is one line of it, by name, with what went out and came back.
TEST_P(EveryBackend, EveryCallIsALineOfTheTrace)
{
    ASSERT_EQ(visa().setAttribute(meter, VI_ATTR_TMO_VALUE, 3000), VI_SUCCESS);
    EXPECT_EQ(query(meter, "*IDN?"), kMeterIdentity + "\n");
    ASSERT_EQ(visa().printLine(meter, "*OPT?"), VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(visa().readLine(meter, &reply, 512), VI_SUCCESS);
    statusByte(meter);
    EXPECT_EQ(visa().clear(meter), VI_SUCCESS);
    EXPECT_EQ(visa().close(meter), VI_SUCCESS);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"viOpenDefaultRM", ""},
        {"viOpen", kMeter},
        {"viOpen", kOther},
        {"viSetAttribute", "= 3000"},
        {"viQueryf", "*IDN?\\n -> " + kMeterIdentity + "\\n"},
        {"viPrintf", "*OPT?\\n"},
        {"viScanf", "-> 0\\n"},
        {"viReadSTB", "-> 0"},
        {"viClear", ""},
        {"viClose", ""},
    };
    const std::deque<std::string>& lines = bench->trace().recentLines();
    ASSERT_EQ(lines.size(), expected.size()) << testing::PrintToString(lines);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_NE(lines[i].find("  " + expected[i].first + " "), std::string::npos);
        EXPECT_NE(lines[i].find(expected[i].second), std::string::npos);
        EXPECT_NE(lines[i].find("status 0x00000000"), std::string::npos);
    }
    closeAll();
}

INSTANTIATE_TEST_SUITE_P(Backends, EveryBackend,
                         testing::Values(BackendRow{Backend::Simulated, "Simulated", true, false},
                                         BackendRow{Backend::System, "System", true, false},
                                         BackendRow{Backend::Sockets, "Sockets", false, true},
                                         BackendRow{Backend::PrologixTcp, "PrologixTcp", true, true},
                                         BackendRow{Backend::PrologixSerial, "PrologixSerial", true, true},
                                         BackendRow{Backend::Vxi11, "Vxi11", true, true},
                                         BackendRow{Backend::LinuxGpib, "LinuxGpib", true, false}),
                         CaseName());

}  // namespace conformance
