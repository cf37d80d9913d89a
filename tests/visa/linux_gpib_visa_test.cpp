// The linux-gpib backend against a stand-in of linux-gpib's library with the simulated bench on
// its board: the bus search, queries, the board's status codes as VISA's, a long reply read to its
// END, the time-outs the board takes, and a machine without the library.
#include "bench_text.h"
#include "temp_folder.h"
#include "visa/linux_gpib_visa.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace testing_support;
using namespace visa;

struct GpibBench {
    explicit GpibBench(const std::string& text = ServedBenchText()) : visa(STANDIN_GPIB_LIBRARY)
    {
        ::setenv("LINKWRIGHT_GPIB_STANDIN_BENCH", folder.write("bench.ini", text).c_str(), 1);
        ::setenv("LINKWRIGHT_GPIB_STANDIN_SPEED", "1", 1);
        visa.openDefaultRM(&rm);
    }
    ViSession open(const std::string& resource)
    {
        ViSession vi = VI_NULL;
        EXPECT_EQ(visa.open(rm, resource, VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi), VI_SUCCESS);
        return vi;
    }
    std::string query(ViSession vi, const std::string& command, ViStatus* status = nullptr)
    {
        return QueryThrough(visa, vi, command, status);
    }

    TempFolder folder;
    LinuxGpibVisa visa;
    ViSession rm = VI_NULL;
};

TEST(LinuxGpibVisa, FindsTheListenersAndQueriesThem)
{
    GpibBench b;
    ViFindList list = VI_NULL;
    std::uint32_t count = 0;
    std::string first;
    ASSERT_EQ(b.visa.findRsrc(b.rm, "GPIB?*INSTR", &list, &count, &first), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(first, "GPIB0::13::INSTR");
    std::string next;
    EXPECT_EQ(b.visa.findNext(list, &next), VI_SUCCESS);
    EXPECT_EQ(next, kServedTestSet);
    EXPECT_EQ(b.visa.findNext(list, &next), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(b.visa.close(list), VI_SUCCESS);

    const ViSession vi = b.open(kServedTestSet);
    ViStatus status = VI_ERROR_SYSTEM_ERROR;
    EXPECT_EQ(b.query(vi, "*idn?", &status), kServedTestSetIdentity + "\n");
    EXPECT_EQ(status, VI_SUCCESS);
    EXPECT_EQ(b.visa.printLine(vi, "*cls"), VI_SUCCESS);
    EXPECT_EQ(b.visa.clear(vi), VI_SUCCESS);
    EXPECT_EQ(b.query(vi, "syst:err?"), "+0,\"No error\"\n");
    ViAttrState value = 0;
    EXPECT_EQ(b.visa.getAttribute(vi, VI_ATTR_INTF_TYPE, &value), VI_SUCCESS);
    EXPECT_EQ(value, VI_INTF_GPIB);
    EXPECT_EQ(b.visa.getAttribute(vi, VI_ATTR_GPIB_PRIMARY_ADDR, &value), VI_SUCCESS);
    EXPECT_EQ(value, 14u);
    EXPECT_EQ(b.visa.close(b.rm), VI_SUCCESS);
    EXPECT_EQ(b.visa.openObjects(), 0u);
}

// The board's errors become VISA's: nobody at the address, a reply that does not come in time.
TEST(LinuxGpibVisa, TheBoardsErrorsAreVisaStatusCodes)
{
    GpibBench b(SlowTestSetText("Fault = kind=slow-reply; on=*IDN?; times=1; delay=500\n"));
    const ViSession nobody = b.open("GPIB0::7::INSTR");
    EXPECT_EQ(b.visa.printLine(nobody, "*idn?"), VI_ERROR_NLISTENERS);
    std::uint16_t polled = 0xFF;
    EXPECT_EQ(b.visa.readStb(nobody, &polled), VI_ERROR_NLISTENERS);
    EXPECT_EQ(polled, 0);
    const ViSession vi = b.open(kServedTestSet);
    ASSERT_EQ(b.visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    b.query(vi, "*idn?", &status);
    EXPECT_EQ(status, VI_ERROR_TMO);
    ASSERT_EQ(b.visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    // The late reply was dropped by the next message, as the instrument drops an unread reply.
    EXPECT_EQ(b.query(vi, "*idn?"), kServedTestSetIdentity + "\n");
}

// A reply past the buffer is cut and its rest read to the END: the next query gets its own answer.
TEST(LinuxGpibVisa, ALongReplyIsCutAndItsRestNeverAnswersTheNextQuery)
{
    GpibBench b(ServedBenchText("Fault = kind=given-reply; on=*OPT?; times=1; text=" + std::string(3000, 'x') + "\n"));
    const ViSession vi = b.open(kServedTestSet);
    EXPECT_EQ(b.query(vi, "*opt?"), std::string(511, 'x'));
    EXPECT_EQ(b.query(vi, "*idn?"), kServedTestSetIdentity + "\n");
}

// A session's time-out goes to the board as the shortest it takes that is not shorter.
TEST(LinuxGpibVisa, TimeOutsGoToTheBoardAsItsNearestLongerCode)
{
    const std::pair<std::uint32_t, int> cases[] = {{0, 1},     {1, 5},      {2, 6},      {10, 7},       {11, 8},
                                                    {2000, 12}, {3000, 12},  {10000, 13}, {40000, 15},  {1000000, 17},
                                                    {4000000, 17}};
    for (const auto& [ms, code] : cases)
        EXPECT_EQ(LinuxGpibVisa::TimeoutCode(ms), code) << ms;
}

// Without the library the program still starts; the first call names the library.
TEST(LinuxGpibVisa, AMissingLibraryIsNamedAtTheFirstCall)
{
    LinuxGpibVisa visa("/nonexistent/libgpib.so.0");
    ViSession rm = VI_NULL;
    try {
        visa.openDefaultRM(&rm);
        FAIL() << "no error";
    } catch (const LibraryError& error) {
        EXPECT_TRUE(error.libraryMissing());
        EXPECT_EQ(std::string(error.what()).rfind("File not found: /nonexistent/libgpib.so.0", 0), 0u) << error.what();
    }
}

}  // namespace
