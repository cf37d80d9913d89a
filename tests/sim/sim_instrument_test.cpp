#include "platform/manual_clock.h"
#include "sim/generic_instrument.h"
#include "sim/signal_generator.h"

#include <gtest/gtest.h>

namespace {

class SimInstrumentTest : public testing::Test {
protected:
    std::string ask(const std::string& query)
    {
        instrument.receive(query + "\n");
        return instrument.takeReply().value_or("<none>");
    }

    platform::ManualClock clock;
    sim::SignalGenerator instrument{clock, "Vantor Instruments,VG4433,US1,B.03.10"};
};

TEST_F(SimInstrumentTest, CommonCommandsAnswerInAnyCase)
{
    EXPECT_EQ(ask("*IDN?"), "Vantor Instruments,VG4433,US1,B.03.10\n");
    EXPECT_EQ(ask("SYST:ERR?"), "0,\"No error\"\n");
}

TEST_F(SimInstrumentTest, UnknownHeaderIsQueuedAndClearStatusEmptiesTheQueue)
{
    instrument.receive("bogus:command\n");
    EXPECT_EQ(ask("syst:err?"), "-113,\"Undefined header\"\n");
    instrument.receive("bogus\n");
    instrument.receive("*cls\n");
    EXPECT_EQ(ask("syst:err?"), "0,\"No error\"\n");
}

TEST_F(SimInstrumentTest, ErrorQueueIsBoundedAndMarksTheOverflow)
{
    for (int i = 0; i < 30; ++i)
        instrument.receive("bogus\n");
    EXPECT_EQ(instrument.errorCount(), sim::SimInstrument::kErrorQueueLength);
    for (std::size_t i = 1; i < sim::SimInstrument::kErrorQueueLength; ++i)
        EXPECT_EQ(ask("syst:err?"), "-113,\"Undefined header\"\n");
    EXPECT_EQ(ask("syst:err?"), "-350,\"Queue overflow\"\n");
}

TEST_F(SimInstrumentTest, UnreadReplyIsDiscardedByTheNextMessage)
{
    instrument.receive("*idn?\n");
    instrument.receive("outp on\n");
    EXPECT_FALSE(instrument.takeReply().has_value());
    EXPECT_EQ(ask("syst:err?"), "-410,\"Query INTERRUPTED\"\n");
    EXPECT_EQ(ask("outp?"), "1\n");
}

TEST_F(SimInstrumentTest, DeviceClearDropsTheReply)
{
    instrument.receive("*idn?\n");
    instrument.deviceClear();
    EXPECT_FALSE(instrument.takeReply().has_value());
}

}  // namespace
