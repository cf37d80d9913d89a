#include "case_name.h"
#include "platform/system_clock.h"
#include "test_bench.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace testing_support;
using namespace visa;

class SimVisaTest : public testing::Test {
protected:
    // This is not done in a constructor because ASSERT_EQ returns from its function, which a
    // constructor does not permit. When it fails here, the test body is not run.
    void SetUp() override
    {
        t.addStandardBench();
        ASSERT_EQ(t.visa.openDefaultRM(&rm), VI_SUCCESS);
    }

    // findRsrc gives the first match together with the total, and findNext gives the others until
    // its status is no longer VI_SUCCESS. When nothing matches, the loop body never runs and the
    // total has to be 0 as well.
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
    // ASRL names serial ports, and the standard bench has none.
    EXPECT_TRUE(findAll("ASRL?*INSTR").empty());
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
    // This overwrites the first session's handle, so only closing the resource manager can still
    // close that session.
    t.visa.open(rm, kPowerMeterAddress, 0, 0, &vi);
    // The resource manager counts as an object beside its two sessions.
    EXPECT_EQ(t.visa.openObjects(), 3u);
    t.visa.close(rm);
    EXPECT_EQ(t.visa.openObjects(), 0u);
    // The variable still holds the closed session's number, which must not be accepted any more.
    EXPECT_EQ(t.visa.printLine(vi, "*cls"), VI_ERROR_INV_OBJECT);
}

TEST_F(SimVisaTest, OpenRefusesBadAndAbsentResources)
{
    // A value other than VI_NULL, so that the check below shows that a failed open resets the
    // handle.
    ViSession vi = 99;
    EXPECT_EQ(t.visa.open(rm, "", 0, 0, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(vi, VI_NULL);
    // The name is well formed, but no instrument has this address.
    EXPECT_EQ(t.visa.open(rm, "GPIB0::5::INSTR", 0, 0, &vi), VI_ERROR_RSRC_NFOUND);
}

struct FaultCase {
    const char* name;
    // Rows set just the kind and its delay or text; the test overwrites header, nth and times.
    sim::Fault fault;
    const char* expected;  // what the third "*idn?" gets; nullptr: anything but the identity
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in testing::Test a second
// time beside the one from SimVisaTest.
class SimVisaFault : public SimVisaTest, public testing::WithParamInterface<FaultCase> {};

// Every fault hits the second matching command only: the "*opt?" between does not count, and
// the instrument has recovered by the third.
TEST_P(SimVisaFault, HitsTheNthMatchingCommandAndRecovers)
{
    const FaultCase c = GetParam();
    sim::Fault fault = c.fault;
    // The queries below are sent in both cases, and each of them counts as a match.
    fault.header = "*IDN?";
    fault.nth = 2;
    fault.times = 1;
    t.bench.setFault(kPowerMeterAddress, fault);
    const std::string identity = kPowerMeterIdentity;
    EXPECT_EQ(t.ask(kPowerMeterAddress, "*idn?"), identity);
    EXPECT_EQ(t.ask(kPowerMeterAddress, "*opt?"), "0");
    // The second match, so the fault strikes here. The 2000 ms time-out decides the slow rows: a
    // delay of 1500 ms is still answered, one of 2500 ms is not.
    const std::string hit = t.ask(kPowerMeterAddress, "*IDN?", 2000);
    if (c.expected != nullptr)
        EXPECT_EQ(hit, c.expected);
    else
        EXPECT_NE(hit, identity);
    // Longer than the 30000 ms for which the Gone and PowerCycle rows keep the instrument away, so
    // it is back for the last query.
    t.clock.advance(60000);
    EXPECT_EQ(t.ask(kPowerMeterAddress, "*idn?"), identity);
}

// CutReply leaves 22 of the identity's 45 characters. Garbage has no fixed text to compare, hence
// its nullptr.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SimVisaFault,
    testing::Values(
        FaultCase{"NoReply", {.kind = sim::FaultKind::NoReply}, "<time-out>"},
        FaultCase{"SlowWithinTheTimeOut", {.kind = sim::FaultKind::SlowReply, .delayMs = 1500},
                  "Vantor Instruments,VP4418,MY41001234,A1.05.00"},
        FaultCase{"SlowBeyondTheTimeOut", {.kind = sim::FaultKind::SlowReply, .delayMs = 2500}, "<time-out>"},
        FaultCase{"LateReply", {.kind = sim::FaultKind::LateReply}, "<time-out>"},
        FaultCase{"WriteTimeout", {.kind = sim::FaultKind::WriteTimeout}, "<write failed>"},
        FaultCase{"GivenReply", {.kind = sim::FaultKind::GivenReply, .text = "+1.0E+00"}, "+1.0E+00"},
        FaultCase{"CutReply", {.kind = sim::FaultKind::CutReply}, "Vantor Instruments,VP4"},
        FaultCase{"Garbage", {.kind = sim::FaultKind::Garbage}, nullptr},
        FaultCase{"GoneForAWhile", {.kind = sim::FaultKind::Gone, .delayMs = 30000}, "<write failed>"},
        FaultCase{"PowerCycle", {.kind = sim::FaultKind::PowerCycle, .delayMs = 30000}, "<write failed>"}),
    testing_support::CaseName());

TEST_F(SimVisaTest, ReplyWithoutItsLineFeedAndAnErrorQueueEntry)
{
    t.bench.setFault(kPowerMeterAddress, {.kind = sim::FaultKind::NoLineFeed, .header = "*opt?"});
    // Both faults stay set on the same instrument, each waiting for its own header.
    t.bench.setFault(kPowerMeterAddress, {.kind = sim::FaultKind::ErrorQueue, .header = "*cls"});
    ViSession vi = VI_NULL;
    t.visa.open(rm, kPowerMeterAddress, 0, 0, &vi);
    std::string reply;
    // Unlike t.ask, queryLine leaves the line feed in the reply, so a bare "0" shows that none was
    // sent; the unaffected reply below ends in one.
    t.visa.queryLine(vi, "*opt?", &reply, 512);
    EXPECT_EQ(reply, "0");
    t.visa.printLine(vi, "*cls");
    // The planted error is still there after "*cls", although that command clears the queue.
    t.visa.queryLine(vi, "syst:err?", &reply, 512);
    EXPECT_EQ(reply, "-222,\"Data out of range\"\n");
    // A fault is no mistake of the program's: it is not on the record of rejected commands.
    EXPECT_TRUE(t.rejected().empty());
}

TEST_F(SimVisaTest, InstrumentGoneForGoodLeavesTheBus)
{
    // With no header every command counts, so the first "*cls" passes and the second strikes. With
    // no delay given, the instrument does not come back.
    t.bench.setFault(kGeneratorAddress, {.kind = sim::FaultKind::Gone, .nth = 2});
    EXPECT_EQ(t.send(kGeneratorAddress, "*cls"), VI_SUCCESS);
    EXPECT_EQ(t.send(kGeneratorAddress, "*cls"), VI_ERROR_NLISTENERS);
    t.clock.advance(3600000);
    // Two of the three instruments are left, even after an hour.
    EXPECT_EQ(findAll("GPIB?*INSTR").size(), 2u);
}

TEST_F(SimVisaTest, MeasurementThatNeverCompletesHoldsOperationComplete)
{
    // The header matches "init1:imm" below, because a suffix left out means 1.
    t.bench.setFault(kPowerMeterAddress, {.kind = sim::FaultKind::NeverCompletes, .header = "init:imm", .times = 1});
    t.send(kPowerMeterAddress, "init1:imm");
    EXPECT_EQ(t.ask(kPowerMeterAddress, "*opc?", 30000), "<time-out>");
    // Fetching the result waits for the same measurement, so it times out as well.
    EXPECT_EQ(t.ask(kPowerMeterAddress, "fetc?", 30000), "<time-out>");
}

TEST_F(SimVisaTest, FaultOnAHeaderTheInstrumentLacksIsRefused)
{
    // The header is checked when the fault is set, so a misspelt one throws at once instead of
    // leaving a fault that never strikes.
    EXPECT_THROW(t.bench.setFault(kPowerMeterAddress, {.kind = sim::FaultKind::NoReply, .header = "pl13:cal:stor"}),
                 std::invalid_argument);
}

}  // namespace

namespace {

// The bench in real time (a demonstration): a call that waits for an instrument that keeps its
// answer is cut off at once when the program ends, and the next call takes its time as usual.
TEST(SimBenchInRealTime, CancelCutsOffThePendingCallOnly)
{
    platform::SystemClock clock;
    sim::SimBench bench(clock, {.seed = testing_support::BenchSeed(), .timeScale = 0.01});
    bench.add(kTestSetAddress, std::make_unique<sim::T530>(bench.context(), t530Config(4)));
    // With its answer withheld, the read below has nothing to return and can only wait.
    bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::NoReply, .header = "*idn?"});
    ASSERT_EQ(bench.write(kTestSetAddress, "*idn?\n", 20000), VI_SUCCESS);
    const auto start = std::chrono::steady_clock::now();
    // The read blocks this thread, so the cancel has to come from another. The 50 ms give the read
    // time to start, since a cancel between calls has no effect.
    std::thread quit([&bench] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bench.cancelPending();
    });
    std::string reply;
    // A call that is cut off reports an ordinary time-out, not a status of its own.
    EXPECT_EQ(bench.read(kTestSetAddress, &reply, 20000), VI_ERROR_TMO);
    // Joining ensures that the cancel is over before the next call starts, and a std::thread
    // destroyed while joinable would end the program.
    quit.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    bench.cancelPending();  // between calls: nothing to cut, nothing remembered
    // Another header than the one whose reply is withheld, so this query is answered.
    ASSERT_EQ(bench.write(kTestSetAddress, "*opt?\n", 20000), VI_SUCCESS);
    EXPECT_EQ(bench.read(kTestSetAddress, &reply, 20000), VI_SUCCESS);
    EXPECT_EQ(reply, "002 RF Source 2,003 Omniloop\n");
}

// The status byte by a serial poll: EAV while an error is queued, MAV while a reply waits, MSS for
// the bits *SRE enables; an instrument off the bus answers no poll.
TEST_F(SimVisaTest, ASerialPollReadsTheStatusByteUntilTheInstrumentLeaves)
{
    ViSession vi = VI_NULL;
    ASSERT_EQ(t.visa.open(rm, kPowerMeterAddress, 0, 0, &vi), VI_SUCCESS);
    const auto poll = [&] {
        std::uint16_t value = 0xFFFF;
        EXPECT_EQ(t.visa.readStb(vi, &value), VI_SUCCESS);
        return value;
    };
    EXPECT_EQ(poll(), 0);
    ASSERT_EQ(t.visa.printLine(vi, "*SRE 20;*SRE?"), VI_SUCCESS);
    EXPECT_EQ(poll(), 0x10 | 0x40);
    std::string reply;
    ASSERT_EQ(t.visa.readLine(vi, &reply, 64), VI_SUCCESS);
    EXPECT_EQ(reply, "20\n");
    ASSERT_EQ(t.visa.printLine(vi, "*SRE? 1"), VI_SUCCESS);
    EXPECT_EQ(poll(), 0x04 | 0x40);
    ASSERT_EQ(t.visa.queryLine(vi, "*STB?", &reply, 64), VI_SUCCESS);
    EXPECT_EQ(reply, "68\n");
    t.bench.setFault(kPowerMeterAddress, {.kind = sim::FaultKind::Gone, .header = "*CLS"});
    t.visa.printLine(vi, "*CLS");
    std::uint16_t value = 0xFFFF;
    EXPECT_EQ(t.visa.readStb(vi, &value), VI_ERROR_NLISTENERS);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(t.bench.rejectedCommands().size(), 1u);  // "*SRE? 1": a query takes no parameter
    EXPECT_EQ(t.visa.close(vi), VI_SUCCESS);
    EXPECT_EQ(t.visa.readStb(vi, &value), VI_ERROR_INV_OBJECT);
}

}  // namespace
