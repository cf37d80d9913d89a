#include "instrument/gpib.h"
#include "platform/program_end.h"
#include "platform/scripted_prompter.h"
#include "standin_control.h"
#include "test_bench.h"
#include "visa/system_visa.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using instrument::kSignalGenerator;
using instrument::kTestSet;

const std::string kTestSetIdentity = "Vantor Instruments,T5300A,US44010123,A.10.60";

// Check, cmd and Query through the system backend on the stand-in VISA library: what a library
// that follows the standard's buffering rules makes of the layer's calls. The bench is a power
// meter and a test set with one RF source and no RF OUT ONLY port.
class OnStandinLibrary : public testing::Test {
protected:
    OnStandinLibrary()
    {
        standin.addDevice(kPowerMeterAddress);
        standin.setReply(kPowerMeterAddress, "*idn?", kPowerMeterIdentity + "\n");
        standin.addDevice(kTestSetAddress);
        const std::pair<const char*, std::string> replies[] = {
            {"*idn?", kTestSetIdentity + "\n"},
            {"pl13:latc:rfint:eeprom:part_number?", "K320040017\n"},
            {"pl13:latc:rfint:eeprom:serial_num?", "MY123456789\n"},
            {"*opt?", "003 Omniloop\n"},
            {"pl13:latc:rfint:eeprom:fwv:hwi?", "7\n"},
            {"pl13:vers:mod:data? 12", "1,2,3,4,5,9\n"},
            {"syst:curr:ta:mod?", "\"K3101A\"\n"},
            {"syst:appl:curr:rev?", "\"A.10.60\"\n"},
            {"SYST:APPL:CAT:REV? 'GSM Mobile Test'", "\"A.10.60\"\n"},
        };
        for (const auto& [query, reply] : replies)
            standin.setReply(kTestSetAddress, query, reply);
    }

    std::string lastMessage() const { return prompter.lastText(); }

    StandinControl standin;
    visa::SystemVisa visa{StandinControl::kPath};
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    instrument::InstrumentRecord record;
    // Declared last because it is built from the members above: C++ initialises members in order
    // of declaration and destroys them in reverse, so they exist before it and outlast it.
    instrument::clsGPIB gpib{visa, prompter, clock, record, runtimeDataFolder() / "InstrInfo.txt"};
};

TEST_F(OnStandinLibrary, EveryCommandAndQueryReachesTheInstrument)
{
    ASSERT_TRUE(gpib.Check());
    // The quoted "K3101A" is recorded without its quotes and last letter, and the revision
    // "A.10.60" without its quotes and leading "A.".
    EXPECT_EQ(record.TAModel, "K3101");
    EXPECT_EQ(record.TARevNumber, "10.60");
    EXPECT_EQ(gpib.Config(), 1);
    EXPECT_EQ(standin.received(kPowerMeterAddress), "*cls\n*idn?\n");

    const std::string before = standin.received(kTestSetAddress);
    gpib.cmd(kTestSet, "pl13:cal:stor");
    EXPECT_EQ(gpib.Query(kTestSet, "*opt?"), "003 Omniloop");
    EXPECT_EQ(standin.received(kTestSetAddress),
              before + "pl13:cal:stor\n*cls\n*opt?\nsyst:err?\n*cls\n");
    // Formatted writes may wait in the library's buffer. One not flushed before the session closes
    // would be lost, and the closing *cls is the likeliest victim.
    EXPECT_EQ(standin.droppedAtClose(), 0);
    EXPECT_EQ(standin.openObjects(), 0);
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(OnStandinLibrary, WriteErrorIsReportedWithTheLibrarysText)
{
    ASSERT_TRUE(gpib.Check());
    // Set only after Check, which writes to the test set itself and would run into the error.
    standin.setWriteError(kTestSetAddress, visa::VI_ERROR_IO);
    gpib.cmd(kTestSet, "pl13:cal:stor");
    ASSERT_EQ(prompter.shown().size(), 1u);
    // The words "standin status" can only come from the library, so they show that the layer asked
    // it for the description.
    EXPECT_EQ(lastMessage(), "Encountered an error while sending a command to the test set (\"pl13:cal:stor\"). The "
                             "error is standin status " + std::to_string(visa::VI_ERROR_IO));
    EXPECT_EQ(standin.openObjects(), 0);
}

TEST_F(OnStandinLibrary, CommandToAnInstrumentNotFoundStillNamesTheError)
{
    // Check succeeds although this bench has no generator; its absence shows only when it is
    // addressed.
    ASSERT_TRUE(gpib.Check());
    gpib.cmd(kSignalGenerator, "outp off");
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(lastMessage(), "Encountered an error while sending a command to the signal generator (\"outp off\"). The "
                             "error is standin status " + std::to_string(visa::VI_ERROR_INV_OBJECT) +
                                 " The signal generator does not answer: nothing more is sent to it until Query "
                                 "Instrument finds it again.");
}

// A test set whose option reply is longer than the reply buffer; the identity queries that follow
// on the same session must still get their own answers, whatever the library does with the rest.
class LongReplyInCheck : public OnStandinLibrary, public testing::WithParamInterface<bool> {};

TEST_P(LongReplyInCheck, LaterQueriesOfTheSessionGetTheirOwnAnswers)
{
    // The two parameter values are a library that keeps the unread rest for the next read and one
    // that does not.
    standin.keepReplyRest(GetParam());
    // The reply is 614 characters with its line feed. If the run of z's were left over, the next
    // query could take it for its own answer.
    standin.setReply(kTestSetAddress, "*opt?", "003 Omniloop," + std::string(600, 'z') + "\n");
    ASSERT_TRUE(gpib.Check());
    EXPECT_EQ(gpib.Config(), 1);
    EXPECT_FALSE(record.RFOutOnlyHardware);
    EXPECT_TRUE(prompter.shown().empty());
}

INSTANTIATE_TEST_SUITE_P(RestOfTheReply, LongReplyInCheck, testing::Values(true, false),
                         testing_support::ReplyRestName);

TEST_F(OnStandinLibrary, BusSearchEndsAtAnErrorOfTheFindList)
{
    standin.failFindNext(visa::VI_ERROR_INV_OBJECT);
    EXPECT_THROW(gpib.Check(), platform::ProgramEnd);
    EXPECT_EQ(lastMessage(), "The test set could not be found. Program will end.");
    // One call, though it failed: the error ends the search instead of being asked for again. The
    // test set was still to come in the list, so it counts as missing and the program ends.
    EXPECT_EQ(standin.findNextCalls(), 1);
    EXPECT_EQ(standin.openObjects(), 0);
}

TEST_F(OnStandinLibrary, BusSearchStopsAfterTheReportedCount)
{
    standin.runAwayFindNext();
    ASSERT_TRUE(gpib.Check());
    // The bench has two instruments. The first comes with the opening of the search and one
    // further call brings the second; the count must stop the loop, since this library never
    // reports an end.
    EXPECT_EQ(standin.findNextCalls(), 1);
    EXPECT_EQ(standin.openObjects(), 0);
}

TEST(OnBrokenLibrary, BareNameTheLoaderFindsButCannotLoadIsAGpibError)
{
    // The C library's linker script: a file the loader finds under this bare name and cannot load.
    visa::SystemVisa visa("libc.so");
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    instrument::InstrumentRecord record;
    instrument::clsGPIB gpib{visa, prompter, clock, record, runtimeDataFolder() / "InstrInfo.txt"};
    // Constructing the backend with an unloadable name does not throw; the failure surfaces at the
    // first use, in Check.
    EXPECT_THROW(gpib.Check(), platform::ProgramEnd);
    const std::string& text = prompter.lastText();
    // Only the beginning is compared, because the loader's own explanation follows and its wording
    // depends on the system.
    EXPECT_EQ(text.rfind("The following GPIB error occurred:  Cannot load libc.so: ", 0), 0u)
        << text;
}

}  // namespace
