#include "case_name.h"
#include "test_bench.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using namespace visa;

class SimVisaTest : public testing::Test {
protected:
    void SetUp() override
    {
        t.addStandardBench();
        ASSERT_EQ(t.visa.openDefaultRM(&rm), VI_SUCCESS);
    }

    std::vector<std::string> findAll(const std::string& expression)
    {
        ViFindList list = VI_NULL;
        std::uint32_t count = 0;
        std::string resource;
        std::vector<std::string> found;
        for (ViStatus s = t.visa.findRsrc(rm, expression, &list, &count, &resource); s == VI_SUCCESS;
             s = t.visa.findNext(list, &resource))
            found.push_back(resource);
        EXPECT_EQ(found.size(), count);
        return found;
    }

    TestBench t;
    ViSession rm = VI_NULL;
};

TEST_F(SimVisaTest, FindsTheInstrumentsInBusOrder)
{
    EXPECT_EQ(findAll("GPIB[0-9]*::?*INSTR"),
              (std::vector<std::string>{kPowerMeterAddress, kTestSetAddress, kGeneratorAddress}));
    EXPECT_TRUE(findAll("ASRL?*INSTR").empty());
}

TEST_F(SimVisaTest, InstrumentThatLeftTheBusIsNotFoundAndDoesNotListen)
{
    ViSession vi = VI_NULL;
    ASSERT_EQ(t.visa.open(rm, kGeneratorAddress, 0, 0, &vi), VI_SUCCESS);
    t.bench.setFault(kGeneratorAddress, {.kind = sim::FaultKind::Gone, .after = 1});
    EXPECT_EQ(t.visa.printLine(vi, "*cls"), VI_SUCCESS);
    EXPECT_EQ(t.visa.printLine(vi, "*cls"), VI_ERROR_NLISTENERS);
    EXPECT_EQ(findAll("GPIB?*INSTR").size(), 2u);
}

TEST_F(SimVisaTest, SessionsKeepTheirTimeOutAndAddress)
{
    ViSession vi = VI_NULL;
    ASSERT_EQ(t.visa.open(rm, kTestSetAddress, 0, 0, &vi), VI_SUCCESS);
    ViAttrState value = 0;
    t.visa.getAttribute(vi, VI_ATTR_TMO_VALUE, &value);
    EXPECT_EQ(value, kDefaultTimeoutMs);
    t.visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 35000);
    t.visa.getAttribute(vi, VI_ATTR_TMO_VALUE, &value);
    EXPECT_EQ(value, 35000u);
    t.visa.getAttribute(vi, VI_ATTR_GPIB_PRIMARY_ADDR, &value);
    EXPECT_EQ(value, 14u);
    t.visa.getAttribute(vi, VI_ATTR_INTF_TYPE, &value);
    EXPECT_EQ(value, VI_INTF_GPIB);
}

TEST_F(SimVisaTest, ClosingTheResourceManagerClosesItsSessions)
{
    ViSession vi = VI_NULL;
    t.visa.open(rm, kTestSetAddress, 0, 0, &vi);
    t.visa.open(rm, kPowerMeterAddress, 0, 0, &vi);
    EXPECT_EQ(t.visa.openObjects(), 3u);
    t.visa.close(rm);
    EXPECT_EQ(t.visa.openObjects(), 0u);
    EXPECT_EQ(t.visa.printLine(vi, "*cls"), VI_ERROR_INV_OBJECT);
}

TEST_F(SimVisaTest, OpenRefusesBadAndAbsentResources)
{
    ViSession vi = 99;
    EXPECT_EQ(t.visa.open(rm, "", 0, 0, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(vi, VI_NULL);
    EXPECT_EQ(t.visa.open(rm, "GPIB0::5::INSTR", 0, 0, &vi), VI_ERROR_RSRC_NFOUND);
}

struct FaultCase {
    const char* name;
    sim::Fault fault;
    ViStatus expected;
    const char* reply;  // nullptr: anything but the true reply
};

class SimVisaFault : public SimVisaTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(SimVisaFault, HitsOnlyTheNamedCommandsAfterTheGivenCount)
{
    const FaultCase c = GetParam();
    t.bench.setFault(kPowerMeterAddress, c.fault);
    ViSession vi = VI_NULL;
    t.visa.open(rm, kPowerMeterAddress, 0, 0, &vi);
    std::string reply;
    EXPECT_EQ(t.visa.queryLine(vi, "*opt?", &reply, 512), VI_SUCCESS);  // never hit: other command
    EXPECT_EQ(t.visa.queryLine(vi, "*idn?", &reply, 512), VI_SUCCESS);  // before the fault starts
    EXPECT_EQ(t.visa.queryLine(vi, "*idn?", &reply, 512), c.expected);
    if (c.reply != nullptr)
        EXPECT_EQ(reply, c.reply);
    else
        EXPECT_NE(reply, kPowerMeterIdentity + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SimVisaFault,
    testing::Values(
        FaultCase{"Timeout", {.kind = sim::FaultKind::Timeout, .onCommand = "*IDN", .after = 2}, VI_ERROR_TMO, ""},
        FaultCase{"WriteError", {.kind = sim::FaultKind::WriteError, .onCommand = "*idn", .after = 2}, VI_ERROR_IO, ""},
        FaultCase{"Garbage", {.kind = sim::FaultKind::Garbage, .onCommand = "*idn", .after = 2}, VI_SUCCESS, nullptr},
        FaultCase{"Gone", {.kind = sim::FaultKind::Gone, .onCommand = "*idn", .after = 2}, VI_ERROR_NLISTENERS, ""}),
    testing_support::CaseName());

TEST_F(SimVisaTest, ErrorQueueFaultLeavesAnEntry)
{
    t.bench.setFault(kPowerMeterAddress, {.kind = sim::FaultKind::ErrorQueue, .onCommand = "*cls"});
    ViSession vi = VI_NULL;
    t.visa.open(rm, kPowerMeterAddress, 0, 0, &vi);
    std::string reply;
    t.visa.printLine(vi, "*cls");
    t.visa.queryLine(vi, "syst:err?", &reply, 512);
    EXPECT_EQ(reply, "-222,\"Data out of range\"\n");
}

}  // namespace
