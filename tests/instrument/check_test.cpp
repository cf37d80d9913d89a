#include "case_name.h"
#include "platform/program_end.h"
#include "sim/bench_file.h"
#include "sim/generic_instrument.h"
#include "temp_folder.h"
#include "test_bench.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using instrument::kPowerMeter;
using instrument::kSignalGenerator;
using instrument::kTestSet;

struct ConfigurationCase {
    // Serves twice: it selects the simulated test set's setup and is the value expected from
    // Config().
    int configuration;
    int hardwareIndex;  // the RF OUT ONLY port hardware comes with an index above 8
    bool source2;
    bool outOnlyHardware;
};

class CheckConfiguration : public testing::TestWithParam<ConfigurationCase> {};

TEST_P(CheckConfiguration, IdentifiesTheBenchAndTheTestSet)
{
    const ConfigurationCase c = GetParam();
    TestBench t;
    sim::T530Config config = t530Config(c.configuration);
    // Set after the preset so that the index can be varied on its own. Configuration 1 runs with 7
    // and 8, which shows that 8 still counts as having no RF OUT ONLY port.
    config.hardwareIndex = c.hardwareIndex;
    t.addPowerMeter();
    t.addTestSet(config);
    t.addGenerator();

    EXPECT_TRUE(t.gpib.Check());

    EXPECT_TRUE(t.prompter.shown().empty()) << testing::PrintToString(t.promptTexts());
    EXPECT_EQ(t.gpib.Config(), c.configuration);
    EXPECT_EQ(t.gpib.PMAddress(), kPowerMeterAddress);
    EXPECT_EQ(t.gpib.TSAddress(), kTestSetAddress);
    EXPECT_EQ(t.gpib.SGAddress(), kGeneratorAddress);
    EXPECT_EQ(t.record.RFSource2Present, c.source2);
    EXPECT_EQ(t.record.RFOutOnlyHardware, c.outOnlyHardware);
    EXPECT_EQ(t.record.InstrFound, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(t.record.InstrType[kPowerMeter], "Power Meter");
    EXPECT_EQ(t.record.InstrType[kTestSet], "Test Set");
    EXPECT_EQ(t.record.InstrType[kSignalGenerator], "Signal Generator");
    EXPECT_EQ(t.record.InstrModel[kTestSet], "T530");  // the test set's model is cut to 4
    EXPECT_EQ(t.record.InstrModel[kPowerMeter], "VP4418");
    EXPECT_EQ(t.record.InstrSerial[kTestSet], "US44010123");
    EXPECT_EQ(t.record.RFIntPartNumber, "50630-61811");
    EXPECT_EQ(t.record.RFIntSerialNumber, "US412300123");
    EXPECT_EQ(t.record.CurrentInstr, kSignalGenerator);
    // The test set answers "K3101A" in quotes; the record keeps neither the quotes nor the final
    // letter. The revision two lines further down keeps its quotes, while the revision number is
    // reduced from "A.10.60" to 10.60.
    EXPECT_EQ(t.record.TAModel, "K3101");
    EXPECT_EQ(t.record.TADescription, "GSM Mobile Test");
    EXPECT_EQ(t.record.TARevision, "\"A.10.60\"");
    EXPECT_EQ(t.record.TARevNumber, "10.60");
    EXPECT_TRUE(t.record.TAInfoRead);
    EXPECT_EQ(t.visa.openObjects(), 0u);
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
}

// The configuration number follows from the two flags: 1, plus 1 for a second source, plus 2 for
// the RF OUT ONLY port. A test set with both gives 4.
INSTANTIATE_TEST_SUITE_P(AllFour, CheckConfiguration,
                         testing::Values(ConfigurationCase{1, 7, false, false}, ConfigurationCase{1, 8, false, false},
                                         ConfigurationCase{2, 8, true, false}, ConfigurationCase{3, 9, false, true},
                                         ConfigurationCase{4, 9, true, true}));

TEST(Check, TalksToEachInstrumentAsTheSearchFindsIt)
{
    TestBench t;
    t.addStandardBench(4);
    t.gpib.Check();
    EXPECT_EQ(t.writes(kPowerMeterAddress), (std::vector<std::string>{"*cls", "*idn?"}));
    // The order matters as much as the content. The identification queries follow each other
    // directly, while the later ones each bring syst:err? and *cls along. The last query carries
    // the description of the application as its argument, so it can only be sent once that is
    // known.
    const std::vector<std::string> expected = {
        // identification on the search session
        "*cls", "*idn?", "pl13:latc:rfint:eeprom:part_number?", "pl13:latc:rfint:eeprom:serial_num?",
        "*opt?", "pl13:latc:rfint:eeprom:fwv:hwi?", "pl13:vers:mod:data? 12",
        // the calibration file catalogue, through Query, up to the first aux level file
        "pl13:vers:calf:coun?", "syst:err?", "*cls", "pl13:vers:calf:name? 0", "syst:err?", "*cls",
        "pl13:vers:calf:name? 1", "syst:err?", "*cls",
        // the active test application
        "syst:curr:ta:mod?", "syst:err?", "*cls", "syst:appl:curr:rev?", "syst:err?", "*cls",
        "SYST:APPL:CAT:REV? 'GSM Mobile Test'", "syst:err?", "*cls"};
    EXPECT_EQ(t.writes(kTestSetAddress), expected);
}

// A test set that ends its replies with CR LF, as many LAN instruments and gateways do, reads as
// one that ends them with a line feed: the line end is never part of a reply's text.
TEST(Check, RepliesEndedByCarriageReturnAndLineFeedReadAsTheSame)
{
    const char* const queries[] = {"*IDN?", "*OPT?", "SYST:CURR:TA:MOD?", "SYST:APPL:CURR:REV?"};
    TestBench lineFeed;
    lineFeed.addStandardBench(4);
    TestBench crLf;
    crLf.addStandardBench(4);
    for (const char* query : queries)
        crLf.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::GivenReply, .header = query,
                                              .text = lineFeed.ask(kTestSetAddress, query) + "\r"});
    ASSERT_TRUE(lineFeed.gpib.Check());
    ASSERT_TRUE(crLf.gpib.Check());
    EXPECT_EQ(crLf.record.InstrIdentity[kTestSet], lineFeed.record.InstrIdentity[kTestSet]);
    EXPECT_EQ(crLf.record.InstrSerial[kTestSet], "US44010123");
    EXPECT_EQ(crLf.record.TestSetOptions, lineFeed.record.TestSetOptions);
    EXPECT_EQ(crLf.record.TAModel, "K3101");
    EXPECT_EQ(crLf.record.TARevision, lineFeed.record.TARevision);
    EXPECT_EQ(crLf.record.TARevNumber, "10.60");
    EXPECT_EQ(crLf.gpib.Config(), 4);
    EXPECT_EQ(crLf.gpib.Query(kTestSet, "*idn?"), lineFeed.record.InstrIdentity[kTestSet]);
    EXPECT_TRUE(crLf.prompter.shown().empty()) << testing::PrintToString(crLf.promptTexts());
}

TEST(Check, DeliveredBenchAndInstrumentTableWorkTogether)
{
    platform::ManualClock clock;
    sim::SimVisa visa(sim::loadBench(runtimeDataFolder() / "SimBench.ini", clock));
    platform::ScriptedPrompter prompter;
    instrument::InstrumentRecord record;
    instrument::clsGPIB gpib(visa, prompter, clock, record, runtimeDataFolder() / "InstrInfo.txt");
    EXPECT_TRUE(gpib.Check());
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(gpib.Config(), 4);
    EXPECT_EQ(record.InstrFound, (std::array<bool, 3>{true, true, true}));
}

TEST(Check, SecondPowerMeterReplacesTheFirst)
{
    TestBench t;
    t.addStandardBench(1);
    // Its model differs from the first meter's but is identified as a power meter as well. The
    // search does not stop at the first match; the later one overwrites address, model and serial
    // number.
    t.addPowerMeter("GPIB0::20::INSTR", "Vantor Instruments,VP4419,MY42009999,A1.06.00");
    t.gpib.Check();
    EXPECT_EQ(t.gpib.PMAddress(), "GPIB0::20::INSTR");
    EXPECT_EQ(t.record.InstrModel[kPowerMeter], "VP4419");
    EXPECT_EQ(t.record.InstrSerial[kPowerMeter], "MY42009999");
}

TEST(Check, UnknownAndSilentInstrumentsAreSkippedQuietly)
{
    TestBench t;
    // The unknown maker is added before the standard bench and the silent instrument after it.
    // Neither may end the search, cause a prompt or disturb the configuration that is found.
    t.bench.add("GPIB0::3::INSTR",
                std::make_unique<sim::GenericInstrument>(t.bench.context(), "Other Maker,DMM100,1,1.0"));
    t.addStandardBench(1);
    t.bench.add("GPIB0::25::INSTR", std::make_unique<sim::GenericInstrument>(t.bench.context(), "Mute,X,1,1"));
    t.bench.setFault("GPIB0::25::INSTR", {.kind = sim::FaultKind::NoReply, .header = "*idn?"});
    EXPECT_TRUE(t.gpib.Check());
    EXPECT_TRUE(t.prompter.shown().empty());
    EXPECT_EQ(t.gpib.Config(), 1);
}

TEST(Check, AnotherTestSetFoundLaterIsTheOneUsed)
{
    TestBench t;
    t.addStandardBench(1);
    // A different configuration and serial number make the two test sets distinguishable. Config()
    // giving 2 shows that the configuration was worked out from the later one and not left over
    // from the first.
    sim::T530Config second = t530Config(2);
    second.identity = "Vantor Instruments,T5300A,US99999999,A.10.60";
    t.addTestSet(second, "GPIB0::15::INSTR");
    t.gpib.Check();
    EXPECT_EQ(t.gpib.TSAddress(), "GPIB0::15::INSTR");
    EXPECT_EQ(t.record.InstrSerial[kTestSet], "US99999999");
    EXPECT_EQ(t.gpib.Config(), 2);
}

TEST(Check, SecondCheckRefillsAddressesButKeepsTheApplicationWhileRead)
{
    TestBench t;
    t.addStandardBench(4);
    t.gpib.Check();
    // A marker no instrument would send. If the second Check read the application again, the
    // marker would be replaced by K3101.
    t.record.TAModel = "kept";
    // The loop below must see only the writes of the second Check, as the first one did send the
    // application query.
    t.bench.transcript().clear();

    t.gpib.Check();
    EXPECT_EQ(t.record.TAModel, "kept");
    for (const std::string& w : t.writes(kTestSetAddress))
        EXPECT_NE(w, "syst:curr:ta:mod?");

    // The flag alone decides: once it is cleared, the next Check reads the application again and
    // the marker is gone.
    t.record.TAInfoRead = false;
    t.gpib.Check();
    EXPECT_EQ(t.record.TAModel, "K3101");
}

struct InstrInfoCase {
    const char* name;
    const char* table;
    const char* expectedPowerMeterType;  // "" when the power meter stays unidentified
};

class CheckWithTable : public testing::TestWithParam<InstrInfoCase> {};

TEST_P(CheckWithTable, DecidesByTheFirstApplicableModelLine)
{
    TempFolder folder;
    TestBench t(folder.write("InstrInfo.txt", GetParam().table));
    t.addStandardBench(1);
    // Some of these tables leave a required instrument unidentified, the last one for instance
    // knows no test set, so Check may end the program. That is not the point here: the type is
    // stored during the search and can still be read after the exception.
    try {
        t.gpib.Check();
    } catch (const platform::ProgramEnd&) {
    }
    EXPECT_EQ(t.record.InstrType[kPowerMeter], GetParam().expectedPowerMeterType);
}

// The first matching line from the top wins, even if a later one fits better: VP44 is part of
// VP4418 and so hides the longer entry below it. A model line with nothing after the equals sign
// matches any identity and makes the power meter a test set. Upper and lower case count in models
// and in types, while blanks around the equals sign and the kind of line break do not.
INSTANTIATE_TEST_SUITE_P(
    Tables, CheckWithTable,
    testing::Values(
        InstrInfoCase{"EmptyValueAppliesToEverything", "@Model=\r\nType=Test Set\r\n@Model=VP4418\r\nType=Power Meter\r\n", ""},
        InstrInfoCase{"NearerTheTopWins", "@Model=VP44\r\nType=Power Meter\r\n@Model=VP4418\r\nType=Signal Generator\r\n",
                      "Power Meter"},
        InstrInfoCase{"TypeIsCaseSensitive", "@Model=VP4418\r\nType=power meter\r\n@Model=T5300\r\nType=Test Set\r\n", ""},
        InstrInfoCase{"ModelIsCaseSensitive", "@Model=vp4418\r\nType=Power Meter\r\n", ""},
        InstrInfoCase{"LineFeedOnlyFileReadsAlike", "@Model = VP4418\nType = Power Meter\n", "Power Meter"}),
    testing_support::CaseName());

}  // namespace
