/*
 * Drives cmd, Query and LongQuery of the GPIB layer against a simulated bench and compares the
 * recorded bus events, the shown messages and the bench's clock with what is expected. The fixture
 * lets Check search the bus first and then empties the transcript, so the first event a test sees
 * belongs to the call it makes. A fault set on an address makes that instrument fail in a chosen
 * way, and the events then show the recovery: poll, perhaps a device clear, close. The last two
 * tests build their own bench, since one needs the generator missing and the other needs it
 * talkative.
 */
#include "case_name.h"
#include "platform/program_end.h"
#include "recording_wait_display.h"
#include "sim/generic_instrument.h"
#include "test_bench.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using instrument::kPowerMeter;
using instrument::kSignalGenerator;
using instrument::kTestSet;
using sim::BusEvent;
using sim::FaultKind;

class CmdQuery : public testing::Test {
protected:
    void SetUp() override
    {
        t.addStandardBench(4);
        t.gpib.Check();
        // Emptied after Check, not before: its search and identity queries would otherwise stand
        // in front of the expected lists, and the lookup by position in CallTimeout would hit one
        // of them.
        t.bench.transcript().clear();
    }

    // The bus events for one address, as "kind text" lines.
    std::vector<std::string> events(const std::string& address) const
    {
        std::vector<std::string> lines;
        for (const BusEvent& e : t.bench.transcript().events()) {
            // An event without text gives the bare kind, with no space after it. So "read" is a
            // read that brought nothing and "poll" a poll nobody answered, while "poll 0" is an
            // answered one.
            if (e.resource == address)
                lines.push_back(std::string(sim::kindName(e.kind)) + (e.text.empty() ? "" : " " + e.text));
        }
        return lines;
    }

    std::string lastMessage() const { return t.prompter.lastText(); }

    TestBench t;
};

TEST_F(CmdQuery, CommandIsFollowedByClearStatus)
{
    t.gpib.cmd(kTestSet, "pl13:cal:stor");
    // One call is one session: it opens, writes, clears the status and closes again. The lists
    // compare whole, so an additional write or a changed order fails the test.
    EXPECT_EQ(events(kTestSetAddress),
              (std::vector<std::string>{"open", "write pl13:cal:stor\n", "write *cls\n", "close"}));
    EXPECT_TRUE(t.prompter.shown().empty());
    EXPECT_EQ(t.visa.openObjects(), 0u);
}

TEST_F(CmdQuery, QueryIsFollowedByErrorQueueAndClearStatus)
{
    EXPECT_EQ(t.gpib.Query(kTestSet, "syst:curr:ta:mod?"), "\"K3101A\"");
    // The error queue has to be read before *cls, which empties it. The reply keeps its line feed
    // on the bus, but Query returns it without.
    EXPECT_EQ(events(kTestSetAddress),
              (std::vector<std::string>{"open", "write syst:curr:ta:mod?\n", "read \"K3101A\"\n",
                                        "write syst:err?\n", "read +0,\"No error\"\n", "write *cls\n", "close"}));
    EXPECT_EQ(t.visa.openObjects(), 0u);
}

TEST_F(CmdQuery, InstrumentNumbersPickTheirAddresses)
{
    t.gpib.Query(kPowerMeter, "*idn?");
    t.gpib.Query(kSignalGenerator, "*idn?");
    t.gpib.Query(7, "*idn?");  // any other number is the signal generator
    // A query writes three times: its own text, syst:err? and *cls. One query makes 3 for the
    // power meter, and the two that go to the generator make 6.
    EXPECT_EQ(t.writes(kPowerMeterAddress).size(), 3u);
    EXPECT_EQ(t.writes(kGeneratorAddress).size(), 6u);
}

TEST_F(CmdQuery, CommandTextIsSentVerbatim)
{
    // The percent signs are the point: text handed on as a printf-style format would have %s and
    // %d replaced by whatever lay in the arguments.
    t.gpib.cmd(kSignalGenerator, "disp:text '100% %s %d'");
    EXPECT_EQ(t.writes(kGeneratorAddress).front(), "disp:text '100% %s %d'");
}

// An empty timeout stands for the call's own default, which differs by kind: 2000 ms for cmd,
// 40000 ms for Query.
struct TimeoutCase {
    const char* name;
    bool query;
    instrument::Timeout timeout;
    std::uint32_t expectedMs;
};

class CallTimeout : public CmdQuery, public testing::WithParamInterface<TimeoutCase> {};

TEST_P(CallTimeout, SessionUsesTheGivenOrDefaultTimeOut)
{
    const TimeoutCase c = GetParam();
    if (c.query)
        t.gpib.Query(kTestSet, "*opt?", c.timeout);
    else
        t.gpib.cmd(kTestSet, "*rst", c.timeout);
    // Event 0 is the open, so event 1 is the first write, and it carries the time-out the session
    // had by then.
    const BusEvent& first = t.bench.transcript().events().at(1);
    ASSERT_EQ(first.kind, BusEvent::Kind::Write);
    EXPECT_EQ(first.timeoutMs, c.expectedMs);
}

// A number and the same number as text must come to the same time-out: 35000L and "35000" both
// give 35000 ms. The 500 ms case shows that a value below the default is taken as given, not
// raised to it.
INSTANTIATE_TEST_SUITE_P(
    Forms, CallTimeout,
    testing::Values(TimeoutCase{"CmdDefault", false, {}, 2000}, TimeoutCase{"QueryDefault", true, {}, 40000},
                    TimeoutCase{"CmdNumber", false, 35000L, 35000},
                    TimeoutCase{"CmdNumericText", false, "35000", 35000},
                    TimeoutCase{"QueryNumericText", true, "120000", 120000},
                    TimeoutCase{"QueryNumber", true, 500L, 500}),
    testing_support::CaseName());

// The serial poll after the failure finds the busy test set there: it stays answering.
TEST_F(CmdQuery, FailedCommandClearsTheDeviceAndTellsTheUser)
{
    t.bench.setFault(kTestSetAddress, {.kind = FaultKind::WriteTimeout});
    t.gpib.cmd(kTestSet, "pl13:cal:stor");
    // No *cls follows the failed write; the device clear takes its place once the poll has been
    // answered.
    EXPECT_EQ(events(kTestSetAddress),
              (std::vector<std::string>{"open", "write pl13:cal:stor\n", "poll 0", "clear", "close"}));
    ASSERT_EQ(t.prompter.shown().size(), 1u);
    EXPECT_EQ(t.prompter.shown()[0].prompt.title, "Notification");
    EXPECT_EQ(lastMessage(), "Encountered an error while sending a command to the test set (\"pl13:cal:stor\"). The "
                             "error is " + visa::describeStatus(visa::VI_ERROR_TMO));
    EXPECT_TRUE(t.gpib.Answering(kTestSet));
    // The poll asks for a quick answer, whatever the call's own time-out.
    for (const BusEvent& e : t.bench.transcript().events()) {
        // The event list compared above already holds a poll, so this loop cannot pass merely by
        // finding none.
        if (e.kind == BusEvent::Kind::Poll) {
            EXPECT_LE(e.timeoutMs, 1000u);
        }
    }
    EXPECT_EQ(t.visa.openObjects(), 0u);
}

// No device clear; an instrument that answers no serial poll either is gone from the bus, and is
// not asked for an error of its own it cannot give.
TEST_F(CmdQuery, FailedQuerySaysTimeoutWithoutDeviceClear)
{
    t.bench.setFault(kTestSetAddress, {.kind = FaultKind::Gone});
    EXPECT_EQ(t.gpib.Query(kTestSet, "*opt?"), "");
    EXPECT_EQ(events(kTestSetAddress), (std::vector<std::string>{"open", "write *opt?\n", "poll", "close"}));
    EXPECT_EQ(lastMessage(), "Encountered an error while making a reading with the test set (\"*opt?\"). The error "
                             "is 'Instrument Timeout'. The test set does not answer: nothing more is sent to it "
                             "until Query Instrument finds it again.");
}

TEST_F(CmdQuery, FailedErrorQueueReadClearsTheDeviceAndDropsTheReply)
{
    // The fault is tied to syst:err?, so *opt? itself is answered and only the follow-up read
    // fails.
    t.bench.setFault(kTestSetAddress, {.kind = FaultKind::NoReply, .header = "syst:err?"});
    // The options were read in full, yet the caller gets an empty string: a reply counts only when
    // the error queue could be read after it.
    EXPECT_EQ(t.gpib.Query(kTestSet, "*opt?"), "");
    EXPECT_EQ(events(kTestSetAddress),
              (std::vector<std::string>{"open", "write *opt?\n", "read 002 RF Source 2,003 Omniloop\n",
                                        "write syst:err?\n", "read", "poll 4", "clear", "close"}));
    // The message quotes the caller's query, not the syst:err? that failed.
    EXPECT_EQ(lastMessage(), "Encountered an error while making a reading with the test set (\"*opt?\"). The error "
                             "is " + visa::describeStatus(visa::VI_ERROR_TMO));
}

// The engineer is sent to the instrument that failed, whichever was identified last.
TEST_F(CmdQuery, MessagesNameTheAddressedInstrument)
{
    const struct {
        int instrument;
        const std::string& address;
        const char* name;
    } cases[] = {{kPowerMeter, kPowerMeterAddress, "power meter"},
                 {kTestSet, kTestSetAddress, "test set"},
                 {instrument::kSignalGenerator, kGeneratorAddress, "signal generator"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // CurrentInstr is set to an instrument other than the one addressed, so a message worded
        // from it would name the wrong one.
        t.record.CurrentInstr = c.instrument == kTestSet ? kPowerMeter : kTestSet;
        // With times = 0 the fault outlasts its first hit: the command and the query after it must
        // both fail.
        t.bench.setFault(c.address, {.kind = FaultKind::WriteTimeout, .times = 0});
        t.gpib.cmd(c.instrument, "*rst");
        // Finding the text at position 0 makes this a comparison of the beginning only; the status
        // description that follows is left open.
        EXPECT_EQ(lastMessage().rfind(std::string("Encountered an error while sending a command to the ") + c.name +
                                          " (\"*rst\"). The error is ",
                                      0),
                  0u);
        t.gpib.Query(c.instrument, "*idn?");
        EXPECT_EQ(lastMessage(),
                  std::string("Encountered an error while making a reading with the ") + c.name +
                      " (\"*idn?\"). The error is 'Instrument Timeout'.");
        t.bench.clearFaults(c.address);
    }
}

TEST_F(CmdQuery, ReplyOfOnlyALineFeedIsEmpty)
{
    t.bench.setFault(kTestSetAddress, {.kind = FaultKind::GivenReply, .header = "*opt?", .text = ""});
    // An empty string is also what a failed Query returns. The missing message is what tells this
    // success from a failure.
    EXPECT_EQ(t.gpib.Query(kTestSet, "*opt?"), "");
    EXPECT_TRUE(t.prompter.shown().empty());
}

TEST_F(CmdQuery, QueryTheInstrumentRefusesTimesOutAfterItsTimeOut)
{
    const std::int64_t before = t.clock.nowMs();
    EXPECT_EQ(t.gpib.Query(kTestSet, "pl13:vers:mod:data? 13", 5000L), "");
    EXPECT_GE(t.clock.nowMs() - before, 5000);
    // The test set's own word on it goes with the time-out.
    EXPECT_EQ(lastMessage(), "Encountered an error while making a reading with the test set (\"pl13:vers:mod:data? "
                             "13\"). The error is 'Instrument Timeout'. The test set reports -222,\"Data out of "
                             "range\".");
    // The refused query is the sole entry, so nothing sent while recovering was refused as well.
    EXPECT_EQ(t.rejected().size(), 1u);
}

// A self test answers after 20 s: the long query waits for it in short reads with the events let
// through between them, gives up at its limit, and lets Quit in a pump end the program.
TEST_F(CmdQuery, LongQueryWaitsInShortReadsAndPumpsBetweenThem)
{
    testing_support::RecordingWaitDisplay display;
    t.clock.showWaitsOn(&display);
    const std::int64_t before = t.clock.nowMs();
    EXPECT_EQ(t.gpib.LongQuery(kTestSet, "*tst?", 35000, t.clock, "Self test"), "+0");
    EXPECT_FALSE(t.gpib.LastCallFailed());
    // The wait shows its purpose and counts down to the limit while the test set works.
    EXPECT_EQ(display.shown, (std::vector<testing_support::RecordingWaitDisplay::Wait>{{"Self test", 35000}}));
    // The answer comes after 20000 of the 35000 ms, which leaves 15000. The display is brought up
    // to date between reads, so its last figure may be off by one read's length either way.
    EXPECT_GT(display.lastLeftMs, 35000 - 20000 - static_cast<int>(instrument::clsGPIB::kLongQueryReadMs));
    EXPECT_LE(display.lastLeftMs, 35000 - 20000 + static_cast<int>(instrument::clsGPIB::kLongQueryReadMs));
    EXPECT_EQ(display.open, 0);
    EXPECT_GE(t.clock.nowMs() - before, 20000);
    EXPECT_LT(t.clock.nowMs() - before, 20000 + 2 * instrument::clsGPIB::kLongQueryReadMs);
    // Events are let through between reads, so a wait of n reads has at least n - 1 pumps.
    EXPECT_GE(t.clock.pumps(), 20000 / static_cast<int>(instrument::clsGPIB::kLongQueryReadMs) - 1);
    EXPECT_TRUE(t.prompter.shown().empty());

    t.bench.setFault(kTestSetAddress, {.kind = FaultKind::NoReply, .header = "*tst?"});
    const std::int64_t start = t.clock.nowMs();
    EXPECT_EQ(t.gpib.LongQuery(kTestSet, "*tst?", 35000, t.clock, "Self test"), "");
    EXPECT_TRUE(t.gpib.LastCallFailed());
    // Given up on at the limit, not one read after it.
    EXPECT_GE(t.clock.nowMs() - start, 35000);
    EXPECT_LT(t.clock.nowMs() - start, 35000 + instrument::clsGPIB::kLongQueryReadMs);
    EXPECT_EQ(lastMessage(), "Encountered an error while making a reading with the test set (\"*tst?\"). The error "
                             "is 'Instrument Timeout'. The test set reports -420,\"Query UNTERMINATED\".");
    EXPECT_TRUE(t.gpib.Answering(kTestSet));  // slower than the limit, but there

    // Without the fault the self test again takes its 20 s, so a pump comes before the answer and
    // the request to end is met in mid-wait.
    t.bench.clearFaults(kTestSetAddress);
    t.clock.onPump([this] { t.clock.requestEnd(0); });
    // The exception leaves through LongQuery, so the session and the shown wait must be closed on
    // that way out too; the two checks below look for either left open.
    EXPECT_THROW(t.gpib.LongQuery(kTestSet, "*tst?", 35000, t.clock, "Self test"), platform::ProgramEnd);
    EXPECT_EQ(t.visa.openObjects(), 0u);
    EXPECT_EQ(display.open, 0);
}

// A long query answered at once shows nothing: no indicator flashes for a quick instrument.
TEST_F(CmdQuery, LongQueryAnsweredAtOnceShowsNoWait)
{
    testing_support::RecordingWaitDisplay display;
    t.clock.showWaitsOn(&display);
    EXPECT_EQ(t.gpib.Query(kTestSet, "*idn?").empty(), false);
    // The limit is the same 35000 ms as for the self test: how long the wait really lasts decides
    // whether it is shown, not how long it might.
    EXPECT_FALSE(t.gpib.LongQuery(kTestSet, "*idn?", 35000, t.clock, "Identity").empty());
    EXPECT_TRUE(display.shown.empty());
}

// Once: the generator Check did not find answers no call, and the next ones say nothing.
TEST(CmdQueryUnfound, CommandToAMissingGeneratorShowsTheSendingMessage)
{
    TestBench t;
    t.addPowerMeter();
    t.addTestSet(t530Config(1));
    t.gpib.Check();
    t.gpib.cmd(kSignalGenerator, "outp off");
    // This command fails like the first but adds no message, so a caller learns of it through
    // LastCallFailed alone.
    t.gpib.cmd(kSignalGenerator, "freq 900 MHz");
    EXPECT_TRUE(t.gpib.LastCallFailed());
    ASSERT_EQ(t.prompter.shown().size(), 1u);
    EXPECT_EQ(t.prompter.shown()[0].prompt.text,
              "Encountered an error while sending a command to the signal generator (\"outp off\"). The error is " +
                  visa::describeStatus(visa::VI_ERROR_INV_OBJECT) +
                  " The signal generator does not answer: nothing more is sent to it until Query Instrument finds it "
                  "again.");
    // The command kept is the one at which the generator stopped being used, not the later "freq
    // 900 MHz".
    EXPECT_EQ(t.gpib.NotAnsweringSince(kSignalGenerator), "outp off");
    EXPECT_EQ(t.visa.openObjects(), 0u);
}

// The identity has 30 characters before the 600 x's, 630 in all. Query returns the first 511,
// which is the 30 and 481 x's, and treats the cut as no error.
TEST(CmdQueryLongReply, ReplyBeyondTheBufferIsCutNotOverrun)
{
    TestBench t;
    t.addStandardBench(1);
    const std::string identity = "Vantor Instruments,VG4433,US1," + std::string(600, 'x');
    // Added before Check, so the search too meets an instrument with an overlong identity.
    t.bench.add("GPIB0::20::INSTR", std::make_unique<sim::GenericInstrument>(t.bench.context(), identity));
    t.gpib.Check();
    const std::string reply = t.gpib.Query(kSignalGenerator, "*idn?");
    EXPECT_EQ(reply, identity.substr(0, 511));
    EXPECT_TRUE(t.prompter.shown().empty());
}

}  // namespace
