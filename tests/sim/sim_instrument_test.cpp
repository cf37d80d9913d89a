#include "sim/sim_instrument.h"
#include "test_bench.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using visa::ViStatus;

const std::string kAddress = "GPIB0::7::INSTR";

// An instrument with one setting, one slow command and one overlapped operation, to try what
// every model inherits.
class TestInstrument : public sim::SimInstrument {
public:
    explicit TestInstrument(sim::InstrumentContext context) : SimInstrument(context, "Maker,Model,SN1,1.0")
    {
        define("[SOURce]:FREQuency[:CW]", 1, 1,
               [this](const sim::Call& c) { frequencyHz = c.parameters.number(0, sim::scpi::Unit::Hertz); });
        define("[SOURce]:FREQuency[:CW]?", 0, 0, [this](const sim::Call&) { reply(std::to_string(frequencyHz)); });
        define("SLOW?", 0, 0, [this](const sim::Call&) {
            takes(3000);
            reply("done");
        });
        define("SWEep", 0, 0, [this](const sim::Call&) { startOperation(10000); });
    }
    double frequencyHz = 0;
};

class SimInstrumentTest : public testing::Test {
protected:
    SimInstrumentTest() : instrument(t.bench.add(kAddress, std::make_unique<TestInstrument>(t.bench.context()))) {}

    std::string ask(const std::string& query, std::uint32_t timeoutMs = 2000) { return t.ask(kAddress, query, timeoutMs); }

    TestBench t;
    TestInstrument& instrument;
};

TEST_F(SimInstrumentTest, CommonCommandsAndSettingsInAnySpelling)
{
    EXPECT_EQ(ask("*IDN?"), "Maker,Model,SN1,1.0");
    EXPECT_EQ(ask(":SYSTEM:ERROR:NEXT?"), "+0,\"No error\"");
    t.send(kAddress, "sour:freq 1.5 GHZ;*opc");
    EXPECT_DOUBLE_EQ(instrument.frequencyHz, 1.5e9);
    EXPECT_EQ(ask("FREQ:CW?"), "1500000000.000000");
    EXPECT_EQ(ask("*idn?;*opc?"), "Maker,Model,SN1,1.0;1");  // one reply for two queries
    EXPECT_TRUE(t.rejected().empty());
}

// A message is bounded like an instrument's buffers: up to its limit of commands and reply it is
// carried out whole (a failing query taking back only its own part of the reply), beyond it
// refused as too much data.
TEST_F(SimInstrumentTest, AMessageIsBoundedInCommandsAndReply)
{
    const auto repeated = [](const std::string& unit, std::size_t n) {
        std::string message;
        for (std::size_t i = 0; i < n; ++i)
            message += (i == 0 ? "" : ";") + unit;
        return message;
    };
    const std::string most = ask(repeated("*opc?", sim::SimInstrument::kMostUnitsPerMessage));
    EXPECT_EQ(most, repeated("1", sim::SimInstrument::kMostUnitsPerMessage));
    EXPECT_EQ(ask("*idn?;bogus?;*opc?"), "Maker,Model,SN1,1.0;1");
    ask("syst:err?");  // the bogus query's error
    EXPECT_EQ(ask(repeated("*opc?", sim::SimInstrument::kMostUnitsPerMessage + 1), 200), "<time-out>");
    EXPECT_EQ(ask("syst:err?"), "-223,\"Too much data\"");
    EXPECT_EQ(ask("syst:err?"), "-420,\"Query UNTERMINATED\"");  // the read that found no reply
    // A thousand replies of a kilobyte are more than the instrument holds: the rest is refused.
    t.bench.setFault(kAddress, {.kind = sim::FaultKind::GivenReply, .header = "*idn?", .text = std::string(1000, 'i')});
    const std::string identities = ask(repeated("*idn?", sim::SimInstrument::kMostUnitsPerMessage));
    EXPECT_LE(identities.size(), sim::SimInstrument::kLongestReply);
    EXPECT_GT(identities.size(), sim::SimInstrument::kLongestReply - 1001);
    EXPECT_EQ(ask("syst:err?"), "-223,\"Too much data\"");
}

// The record of rejected commands keeps the first ones, each cut to a line, and counts the rest.
TEST_F(SimInstrumentTest, TheRecordOfRejectedCommandsIsBounded)
{
    const std::string longCommand = "bogus " + std::string(1000, 'x');
    for (std::size_t i = 0; i < sim::SimInstrument::kMostRejections + 5; ++i)
        t.send(kAddress, i == 0 ? longCommand : "bogus");
    EXPECT_EQ(instrument.rejected().size(), sim::SimInstrument::kMostRejections);
    EXPECT_EQ(instrument.rejected().front().command.size(), sim::SimInstrument::kLongestRejectedText + 3);
    EXPECT_EQ(instrument.rejectionsNotKept(), 5u);
    EXPECT_EQ(t.rejected().back(), kAddress + ": 5 more rejected commands, not kept");
}

TEST_F(SimInstrumentTest, RejectedCommandsQueueTheirErrorAndStayOnRecordAfterClearStatus)
{
    t.send(kAddress, "bogus:command");
    t.send(kAddress, "freq ten");
    EXPECT_EQ(ask("*ESR?"), std::to_string(0x80 | 0x20));  // power on, command error
    EXPECT_EQ(ask("syst:err?"), "-113,\"Undefined header\"");
    EXPECT_EQ(ask("syst:err?"), "-104,\"Data type error\"");
    t.send(kAddress, "*cls");
    EXPECT_EQ(ask("syst:err?"), "+0,\"No error\"");
    EXPECT_EQ(t.rejected(), (std::vector<std::string>{kAddress + ": bogus:command (-113, Undefined header)",
                                                      kAddress + ": freq ten (-104, Data type error)"}));
}

TEST_F(SimInstrumentTest, QueryWithABadParameterGivesNoReplyAndTheReadTimesOut)
{
    const std::int64_t before = t.clock.nowMs();
    EXPECT_EQ(ask("freq? 12", 1000), "<time-out>");
    EXPECT_GE(t.clock.nowMs() - before, 1000);  // a time-out costs its time
    EXPECT_EQ(ask("syst:err?"), "-108,\"Parameter not allowed\"");
}

TEST_F(SimInstrumentTest, ErrorQueueIsBoundedAndMarksTheOverflow)
{
    for (int i = 0; i < 30; ++i)
        t.send(kAddress, "bogus");
    EXPECT_EQ(instrument.errorCount(), sim::SimInstrument::kErrorQueueLength);
    for (std::size_t i = 1; i < sim::SimInstrument::kErrorQueueLength; ++i)
        EXPECT_EQ(ask("syst:err?"), "-113,\"Undefined header\"");
    EXPECT_EQ(ask("syst:err?"), "-350,\"Queue overflow\"");
}

TEST_F(SimInstrumentTest, UnreadReplyIsDiscardedAndReadingNothingTimesOut)
{
    t.send(kAddress, "*idn?");
    t.send(kAddress, "freq 10 mhz");
    std::string reply;
    EXPECT_EQ(t.bench.read(kAddress, &reply, 500), visa::VI_ERROR_TMO);
    EXPECT_EQ(ask("syst:err?"), "-410,\"Query INTERRUPTED\"");
    EXPECT_EQ(ask("syst:err?"), "-420,\"Query UNTERMINATED\"");
}

TEST_F(SimInstrumentTest, SlowReplyComesInTimeOrTimesOutAndIsNeverTheNextAnswer)
{
    std::int64_t before = t.clock.nowMs();
    EXPECT_EQ(ask("slow?", 5000), "done");
    EXPECT_GE(t.clock.nowMs() - before, 3000);
    EXPECT_LT(t.clock.nowMs() - before, 3100);

    before = t.clock.nowMs();
    EXPECT_EQ(ask("slow?", 1000), "<time-out>");
    EXPECT_EQ(t.clock.nowMs() - before, 1000 + 2);  // the write's latency, then the whole time-out
    // The late "done" is discarded by the next query, which gets its own answer.
    EXPECT_EQ(ask("*idn?", 5000), "Maker,Model,SN1,1.0");
}

TEST_F(SimInstrumentTest, OperationCompleteWaitsForTheOverlappedOperation)
{
    t.send(kAddress, "sweep");
    EXPECT_EQ(ask("*ESR?"), std::to_string(0x80));
    const std::int64_t before = t.clock.nowMs();
    EXPECT_EQ(ask("*opc?", 15000), "1");
    EXPECT_GE(t.clock.nowMs() - before, 9990);
    t.send(kAddress, "sweep;*opc");
    t.clock.advance(10000);
    EXPECT_EQ(ask("*esr?"), "1");
    EXPECT_EQ(ask("*opc?", 100), "1");
}

TEST_F(SimInstrumentTest, WaitHoldsTheNextCommandsUntilTheOperationEnds)
{
    const std::int64_t before = t.clock.nowMs();
    EXPECT_EQ(ask("sweep;*wai;*idn?", 20000), "Maker,Model,SN1,1.0");
    EXPECT_GE(t.clock.nowMs() - before, 10000);
}

TEST_F(SimInstrumentTest, DeviceClearDropsTheReply)
{
    t.send(kAddress, "*idn?");
    t.bench.clear(kAddress, 2000);
    std::string reply;
    EXPECT_EQ(t.bench.read(kAddress, &reply, 100), visa::VI_ERROR_TMO);
}

}  // namespace
