/*
 * Tests how the start-up search picks its T530 from the instruments on a simulated bus, and which
 * messages come before the program ends when there is none, more than one, or no working VISA. A
 * test puts instruments and faults on the bench of a Discovery, calls start, and then reads the
 * found entry, the splash texts and the prompts. The last test uses FailingVisa in place of the
 * bench, so the search never gets a resource manager. The refusal of a second copy and the
 * identity rule are called directly, without a bus.
 */
#include "burstwise/startup.h"
#include "platform/program_end.h"
#include "sim/generic_instrument.h"
#include "test_bench.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using burstwise::clsVantor;
using burstwise::clsVisa;

sim::T530Config gprsTestSet(const std::string& serial = "US44010123")
{
    sim::T530Config config = t530Config(4);
    config.identity = "Vantor Instruments,T5300A," + serial + ",A.10.60";
    config.testApplications.push_back({"K3107A", "A.02.20", "GSM/GPRS Mobile Test"});
    config.activeTestApplication = "K3107A";
    return config;
}

// The bench is declared first because visaSession is built from its VISA library, prompter and
// clock.
struct Discovery {
    TestBench t;
    clsVisa visaSession{t.visa, t.prompter, t.clock};
    std::vector<std::string> splash;

    // Returns the indexes that getT530 accepts, so one test set gives {0}. With none or several,
    // FindTheT530 throws ProgramEnd and nothing is returned; the splash texts collected until then
    // remain.
    std::vector<int> start()
    {
        return burstwise::FindTheT530(visaSession, t.prompter,
                                      [this](const std::string& status) { splash.push_back(status); });
    }
};

TEST(BurstwiseDiscovery, OneT530AmongOtherInstrumentsIsTaken)
{
    Discovery d;
    d.t.addPowerMeter();
    d.t.addTestSet(gprsTestSet(), "GPIB0::14::INSTR");
    // Its model field is "T530" itself, which the identity rule refuses as too short.
    d.t.bench.add("GPIB0::21::INSTR", std::make_unique<sim::GenericInstrument>(d.t.bench.context(), "Other,T530,1,1"));
    // The model has the accepted form, so only the missing reply to *IDN? keeps this instrument
    // out. The search has to get past it without a prompt.
    d.t.bench.add("GPIB0::22::INSTR", std::make_unique<sim::GenericInstrument>(d.t.bench.context(), "Silent,T5300B,2,1"));
    d.t.bench.setFault("GPIB0::22::INSTR", {.kind = sim::FaultKind::NoReply, .header = "*IDN?"});
    EXPECT_EQ(d.start(), std::vector<int>{0});
    EXPECT_EQ(d.splash, (std::vector<std::string>{"Looking for T530s", "Found 1 T530s"}));
    const clsVantor& found = d.visaSession.getT530(0);
    EXPECT_EQ(found.VantorInterface(), "GPIB0");
    EXPECT_EQ(found.VantorAddr(), 14);
    EXPECT_EQ(found.VantorSerialNumber(), "US44010123");
    // The application is K3107A on the test set, but the entry holds the name without its last
    // letter.
    EXPECT_EQ(found.VantorTA(), "K3107");
    // This is the revision of the active application, not the firmware field of the identity.
    EXPECT_EQ(found.VantorFirmwareVersion(), "A.02.20");
    EXPECT_TRUE(d.t.prompter.shown().empty());
}

// A test set whose replies end with CR LF is found as one whose replies end with a line feed:
// the model is cut from the reply's text, never from its line end.
TEST(BurstwiseDiscovery, RepliesEndedByCarriageReturnAndLineFeedReadAsTheSame)
{
    Discovery d;
    d.t.addTestSet(gprsTestSet(), "GPIB0::14::INSTR");
    // Asked before any fault is set, so this is the test set's real reply, used both to build the
    // altered one and to check the result.
    const std::string options = d.t.ask("GPIB0::14::INSTR", "*OPT?");
    // Each query is asked while it is still answered normally; the argument is evaluated before
    // setFault replaces the reply with the same text plus a carriage return.
    for (const char* query : {"*IDN?", "SYST:CURR:TA:MOD?", "SYST:APPL:CURR:REV?"})
        d.t.bench.setFault("GPIB0::14::INSTR", {.kind = sim::FaultKind::GivenReply, .header = query,
                                                 .text = d.t.ask("GPIB0::14::INSTR", query) + "\r"});
    // Only the first line of a reply is its text.
    d.t.bench.setFault("GPIB0::14::INSTR",
                       {.kind = sim::FaultKind::GivenReply, .header = "*OPT?", .text = options + "\r\nmore"});
    EXPECT_EQ(d.start(), std::vector<int>{0});
    const clsVantor& found = d.visaSession.getT530(0);
    EXPECT_EQ(found.VantorSerialNumber(), "US44010123");
    EXPECT_EQ(found.VantorTA(), "K3107");
    EXPECT_EQ(found.VantorFirmwareVersion(), "A.02.20");
    EXPECT_EQ(found.TestSetModel(), "T5300A");
    EXPECT_EQ(found.TestSetFirmware(), "A.10.60");
    // The carriage return and the second line "more" must both be gone.
    EXPECT_EQ(found.TestSetOptions(), options);
    EXPECT_TRUE(d.t.prompter.shown().empty());
}

TEST(BurstwiseDiscovery, NoneOrSeveralEndTheProgramWithTheirMessage)
{
    struct Case {
        int testSets;
        const char* title;
        const char* firstLine;
    };
    const Case cases[] = {{0, "No T530 detected", "No T530 detected\r\n\r\nThis program could not detect an T530"},
                          {2, "Multiple connected T530s detected", "More than one T530 is connected to this host\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Discovery d;
        d.t.addPowerMeter();
        // Two test sets get the addresses 14 and 15 and the serials US44010120 and US44010121.
        for (int i = 0; i < c.testSets; ++i)
            d.t.addTestSet(gprsTestSet("US4401012" + std::to_string(i)), "GPIB0::" + std::to_string(14 + i) + "::INSTR");
        EXPECT_THROW(d.start(), platform::ProgramEnd);
        // The exception leaves visaSession intact, so the number found can still be read from it.
        EXPECT_EQ(d.visaSession.numT530s(), c.testSets);
        // Has to be an ASSERT, because the next line takes the first element.
        ASSERT_EQ(d.t.prompter.shown().size(), 1u);
        const platform::Prompt& prompt = d.t.prompter.shown()[0].prompt;
        EXPECT_EQ(prompt.title, c.title);
        // rfind with position 0 can match only at the start, so this checks how the text begins
        // and leaves the rest open.
        EXPECT_EQ(prompt.text.rfind(c.firstLine, 0), 0u) << prompt.text;
        EXPECT_EQ(prompt.icon, platform::Icon::Warning);
    }
}

TEST(BurstwiseDiscovery, ASecondCopyIsRefused)
{
    platform::ScriptedPrompter prompter("Burstwise");
    // Without another copy running, the call returns and shows nothing; with one, the message
    // comes first and then the exception.
    burstwise::RefuseSecondCopy(false, prompter);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_THROW(burstwise::RefuseSecondCopy(true, prompter), platform::ProgramEnd);
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].prompt.title, "Already running");
    EXPECT_EQ(prompter.shown()[0].prompt.text, "This program is already running.");
}

// The model is the second field, and it has to start with T530 and go on after it: "T5300A" fits,
// "T530" and "X5300A" do not. The maker is not what decides, and the fields after the model may be
// absent.
TEST(BurstwiseDiscovery, IdentityRule)
{
    EXPECT_TRUE(clsVantor::NamesT530("Vantor Instruments,T5300A,US1,A.1"));
    EXPECT_FALSE(clsVantor::NamesT530("Vantor Instruments,T530,US1,A.1"));  // exactly four characters
    EXPECT_FALSE(clsVantor::NamesT530("T5300A"));                            // one field only
    EXPECT_TRUE(clsVantor::NamesT530("Vantor Instruments,T5300A"));          // the model is the second
    EXPECT_FALSE(clsVantor::NamesT530("Maker,X5300A,1,1"));
    EXPECT_EQ(clsVantor::InterfaceKind(1), "GPIB");
    EXPECT_EQ(clsVantor::InterfaceKind(3), "GPIB-VXI");
    // A number without a name gives an empty text, not an error.
    EXPECT_EQ(clsVantor::InterfaceKind(7), "");
}

// A VISA library that fails at the resource manager in the ways a real installation can.
class FailingVisa : public visa::Visa {
public:
    // Missing and Broken throw a LibraryError and differ in its flag; Negative returns an error
    // status, as a library that loads but cannot start would.
    enum class Failure { Missing, Broken, Negative };
    explicit FailingVisa(Failure failure) : failure_(failure) {}
    visa::ViStatus openDefaultRM(visa::ViSession*) override
    {
        // With the flag true, the user sees a fixed text about missing software; with false, the
        // exception's own text is put into the message.
        if (failure_ == Failure::Missing)
            throw visa::LibraryError("libvisa.so: cannot open shared object file", true);
        if (failure_ == Failure::Broken)
            throw visa::LibraryError("viOpenDefaultRM is missing from libvisa.so", false);
        return visa::VI_ERROR_SYSTEM_ERROR;
    }
    // This text reaches the user in the Negative case, where the status is the only thing the
    // library reported.
    visa::ViStatus statusDesc(visa::ViObject, visa::ViStatus, std::string* text) override
    {
        *text = "Unknown system error (miscellaneous error).";
        return visa::VI_SUCCESS;
    }
    visa::ViStatus findRsrc(visa::ViSession, const std::string&, visa::ViFindList*, std::uint32_t*, std::string*) override
    {
        // Counted so that a test can tell whether a search was tried after the resource manager
        // failed.
        ++busCalls;
        return visa::VI_ERROR_RSRC_NFOUND;
    }
    visa::ViStatus findNext(visa::ViFindList, std::string*) override { return visa::VI_ERROR_RSRC_NFOUND; }
    visa::ViStatus open(visa::ViSession, const std::string&, std::uint32_t, std::uint32_t, visa::ViSession*) override
    {
        return visa::VI_ERROR_RSRC_NFOUND;
    }
    visa::ViStatus close(visa::ViObject) override { return visa::VI_SUCCESS; }
    visa::ViStatus getAttribute(visa::ViObject, visa::ViAttr, visa::ViAttrState*) override { return visa::VI_SUCCESS; }
    visa::ViStatus setAttribute(visa::ViObject, visa::ViAttr, visa::ViAttrState) override { return visa::VI_SUCCESS; }
    visa::ViStatus clear(visa::ViSession) override { return visa::VI_SUCCESS; }
    visa::ViStatus readStb(visa::ViSession, std::uint16_t*) override { return visa::VI_SUCCESS; }
    visa::ViStatus printLine(visa::ViSession, std::string_view) override { return visa::VI_SUCCESS; }
    visa::ViStatus queryLine(visa::ViSession, std::string_view, std::string*, std::size_t) override
    {
        return visa::VI_SUCCESS;
    }
    visa::ViStatus readLine(visa::ViSession, std::string*, std::size_t) override { return visa::VI_SUCCESS; }
    int busCalls = 0;

private:
    Failure failure_;
};

// Each failure gives two prompts in a fixed order: first the VISA error, then the same "No T530
// detected" as on an empty bus, after which the program ends.
TEST(BurstwiseDiscovery, VisaFailuresAreShownThenNoT530IsFound)
{
    struct Case {
        FailingVisa::Failure failure;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {FailingVisa::Failure::Missing, "Notification",
         "No software for GPIB seems to be installed. Specifically, the correct Visa32.dll is not installed."},
        {FailingVisa::Failure::Broken, "Notification",
         "The following GPIB error occurred:  viOpenDefaultRM is missing from libvisa.so"},
        {FailingVisa::Failure::Negative, "Burstwise",
         "The following VISA initialization error has occurred: Unknown system error (miscellaneous error)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Library, clock and prompter are new for each case, so the prompts and busCalls start
        // from zero.
        FailingVisa visa(c.failure);
        platform::ManualClock clock;
        platform::ScriptedPrompter prompter("Burstwise");
        clsVisa visaSession(visa, prompter, clock);
        EXPECT_THROW(burstwise::FindTheT530(visaSession, prompter, [](const std::string&) {}), platform::ProgramEnd);
        ASSERT_EQ(prompter.shown().size(), 2u);
        EXPECT_EQ(prompter.shown()[0].prompt.title, c.title);
        EXPECT_EQ(prompter.shown()[0].prompt.text, c.text);
        EXPECT_EQ(prompter.shown()[0].prompt.icon, platform::Icon::None);
        EXPECT_EQ(prompter.shown()[1].prompt.title, "No T530 detected");
        // Without a resource manager, findRsrc must not be called at all.
        EXPECT_EQ(visa.busCalls, 0);
    }
}

}  // namespace
