#include "case_name.h"
#include "platform/program_end.h"
#include "standin_control.h"
#include "temp_folder.h"
#include "test_bench.h"
#include "visa/system_visa.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using platform::Answer;

const std::string kOutOnlyQuestion =
    "The test set has an available RF OUT ONLY port but does not have the firmware to operate it with "
    "this test application. If you want to calibrate the RF OUT ONLY port, change to a test application "
    "which can accept the RF OUT ONLY port. Do you want to continue on calibrating only the RF IN/OUT port?";

// Runs Check and expects the program to end after exactly this last message.
void expectEndAfter(instrument::clsGPIB& gpib, const platform::ScriptedPrompter& prompter,
                    const std::string& title, const std::string& text)
{
    EXPECT_THROW(gpib.Check(), platform::ProgramEnd);
    // Without a recorded prompt the back() calls below would be undefined, so this assertion
    // leaves the helper. It does not leave the calling test, which goes on with its own
    // expectations. Earlier prompts are not compared, only the last one.
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.shown().back().prompt.title, title);
    EXPECT_EQ(prompter.lastText(), text);
    EXPECT_EQ(prompter.shown().back().prompt.buttons, platform::Buttons::Ok);
}

// Check over the system backend, pointed at a library path.
struct SystemBench {
    explicit SystemBench(const std::string& library) : visa(library) {}
    visa::SystemVisa visa;
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    instrument::InstrumentRecord record;
    instrument::clsGPIB gpib{visa, prompter, clock, record, runtimeDataFolder() / "InstrInfo.txt"};
};

TEST(CheckFailure, MissingVisaLibrary)
{
    SystemBench s("/nonexistent/folder/libvisa.so");
    expectEndAfter(s.gpib, s.prompter, "Notification",
                   "No software for GPIB seems to be installed. Specifically, the correct Visa32.dll is not "
                   "installed. Program will end.");
}

TEST(CheckFailure, VisaLibraryThatWillNotLoad)
{
    TempFolder folder;
    // The file exists but holds plain text, so loading it fails for another reason than a missing
    // file. That gives the GPIB error message, not the one about software that is not installed.
    const auto notALibrary = folder.write("libvisa.so", "this is not a shared library");
    SystemBench s(notALibrary.string());
    EXPECT_THROW(s.gpib.Check(), platform::ProgramEnd);
    const std::string& text = s.prompter.lastText();
    // rfind with position 0 can match only at the very start, so this tests for a prefix. The
    // wording between prefix and ending is left open.
    EXPECT_EQ(text.rfind("The following GPIB error occurred:  Cannot load " + notALibrary.string(), 0), 0u) << text;
    // The ending is 17 characters long. For a shorter text the unsigned subtraction would wrap
    // around and substr would throw std::out_of_range, which fails the test too.
    EXPECT_EQ(text.substr(text.size() - 17), "Program will End.");
}

TEST(CheckFailure, ResourceManagerRefused)
{
    StandinControl standin;
    standin.setOpenStatus(visa::VI_ERROR_SYSTEM_ERROR);
    SystemBench s(StandinControl::kPath);
    // The resource manager did not open, so the library has nothing to describe the status with.
    expectEndAfter(s.gpib, s.prompter, "Notification",
                   "The following VISA initialization error has occurred: " +
                       visa::describeStatus(visa::VI_ERROR_SYSTEM_ERROR) + "Program will end.");
}

TEST(CheckFailure, NoPowerMeter)
{
    TestBench t;
    t.addTestSet();
    expectEndAfter(t.gpib, t.prompter, "Linkwright", "The power meter could not be found. Program will end.");
    // The end comes as an exception out of the middle of the work, so whatever Check opened has to
    // be closed while the stack unwinds.
    EXPECT_EQ(t.visa.openObjects(), 0u);
}

TEST(CheckFailure, NoTestSet)
{
    TestBench t;
    t.addPowerMeter();
    t.addGenerator();
    expectEndAfter(t.gpib, t.prompter, "Linkwright", "The test set could not be found. Program will end.");
}

TEST(CheckFailure, NoSignalGeneratorIsFine)
{
    TestBench t;
    t.addPowerMeter();
    t.addTestSet();
    EXPECT_TRUE(t.gpib.Check());
    EXPECT_EQ(t.gpib.SGAddress(), "");
}

// What answered but no line of the table made an instrument is named in the message, with the full
// path of the table and why, so a typing error in it is found at once.
TEST(CheckFailure, AnInstrumentTheTableMakesNothingOfIsNamedWithWhy)
{
    struct Case {
        const char* name;
        const char* from;  // of the delivered table
        const char* to;
        const char* instrument;  // the one not found
        std::vector<std::string> unidentified;  // "address answered "identity". Why."
    };
    const std::string noType = "\", which is none of \"Power Meter\", \"Test Set\" and \"Signal Generator\".";
    const std::string noModel = "No model line's text occurs in it.";
    const Case cases[] = {
        {"typing error in the test set's type", "Type = Test Set", "Type = Test St",
         "test set",
         {kTestSetAddress + " answered \"" + t530Config(4).identity + "\". Line 11 gives it the type \"Test St" + noType}},
        {"test set model unlisted", "@Model = T5300", "@Model = T5400",
         "test set",
         {kTestSetAddress + " answered \"" + t530Config(4).identity + "\". " + noModel}},
        {"power meter model unlisted", "@Model = VP4418", "@Model = VP4408",
         "power meter",
         {kPowerMeterAddress + " answered \"" + kPowerMeterIdentity + "\". " + noModel}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::filesystem::path table = folder.path() / "InstrInfo.txt";
        std::filesystem::copy_file(runtimeDataFolder() / "InstrInfo.txt", table);
        ReplaceInFile(table, c.from, c.to);
        TestBench t(table);
        t.addStandardBench();
        const std::string instrument = c.instrument;
        std::string text = "The " + instrument + " could not be found. Program will end.\r\n\r\nNo line of " +
                           table.string() + " made a " + instrument + " of what answered:";
        for (const std::string& line : c.unidentified)
            text += "\r\n" + line;
        expectEndAfter(t.gpib, t.prompter, "Linkwright", text);
    }
}

// Each search tells only what answered in it: an instrument the table knows nothing of, found
// in an earlier search, is named once.
TEST(CheckFailure, WhatAnEarlierSearchCouldNotIdentifyIsNamedOnce)
{
    TestBench t;
    t.addStandardBench();
    const std::string stranger = "Acme,X100,0001,1.0";
    t.addPowerMeter("GPIB0::22::INSTR", stranger);
    ASSERT_TRUE(t.gpib.Check());
    t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::Gone});
    EXPECT_THROW(t.gpib.Check(), platform::ProgramEnd);
    const std::string& text = t.prompter.lastText();
    const std::string named = "GPIB0::22::INSTR answered \"" + stranger + "\"";
    ASSERT_NE(text.find(named), std::string::npos) << text;
    EXPECT_EQ(text.find(named, text.find(named) + 1), std::string::npos) << text;
}

TEST(CheckFailure, EmptyInstrumentTableFindsNoPowerMeter)
{
    TempFolder folder;
    TestBench t(folder.write("InstrInfo.txt", ""));
    t.addStandardBench();
    EXPECT_THROW(t.gpib.Check(), platform::ProgramEnd);
    const std::string& text = t.prompter.lastText();
    EXPECT_EQ(text.rfind("The power meter could not be found. Program will end.\r\n\r\n", 0), 0u) << text;
    for (const std::string& identity : {kPowerMeterIdentity, t530Config(4).identity, kGeneratorIdentity})
        EXPECT_NE(text.find("\"" + identity + "\". No model line's text occurs in it."), std::string::npos) << text;
}

TEST(CheckFailure, InstrumentTableMissing)
{
    TempFolder folder;
    // Only the folder exists; the file is not written. The bench itself is complete, which leaves
    // the table as the sole reason to stop.
    const auto missing = folder.path() / "InstrInfo.txt";
    TestBench t(missing);
    t.addStandardBench();
    expectEndAfter(t.gpib, t.prompter, "Notification",
                   "The instrument table " + missing.string() + " could not be opened. Program will end.");
    EXPECT_EQ(t.visa.openObjects(), 0u);
}

TEST(CheckFailure, ModelLineAsTheLastLine)
{
    TempFolder folder;
    const auto table = folder.write("InstrInfo.txt", "@Model=VP4418\r\nType=Power Meter\r\n@Model=T5300\r\n");
    TestBench t(table);
    t.addStandardBench();
    expectEndAfter(t.gpib, t.prompter, "Notification",
                   "The instrument table " + table.string() +
                       " ends with the model line 3 (\"@Model=T5300\"), which needs a type line after it. "
                       "Program will end.");
}

TEST(CheckFailure, ShortModuleDataReply)
{
    TestBench t;
    t.addStandardBench();
    // The fault is keyed to the header without its argument, while the message quotes the whole
    // query including the 12.
    t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::Garbage, .header = "pl13:vers:mod:data?"});
    EXPECT_THROW(t.gpib.Check(), platform::ProgramEnd);
    const std::string& text = t.prompter.lastText();
    EXPECT_EQ(text.rfind("The test set's reply to \"pl13:vers:mod:data? 12\" has fewer than six fields: \"", 0), 0u)
        << text;
    EXPECT_EQ(t.visa.openObjects(), 0u);
}

TEST(CheckFailure, HardwareIndexThatIsNoNumber)
{
    TestBench t;
    t.addStandardBench();
    // The test set stays silent on this query, yet the user is told of a value that is not a whole
    // number and not of a time-out.
    t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::NoReply, .header = "pl13:latc:rfint:eeprom:fwv:hwi?"});
    expectEndAfter(t.gpib, t.prompter, "Notification",
                   "The test set's reply to \"pl13:latc:rfint:eeprom:fwv:hwi?\" is not a whole number: \"\". "
                   "Program will end.");
}

struct OutOnlyCase {
    const char* name;
    int configuration;
    int firmwareLevel;
    std::vector<std::string> calibrationFiles;
    int questions;
    // Answering Yes gives up the RF OUT ONLY port and keeps the rest: configuration 4 becomes 2,
    // and 3 becomes 1. Where no question comes, the configuration stays as it was.
    int configAfterYes;
    // Tells how far Check got: true when it asked for the number of calibration files, false when
    // the firmware level or the missing port settled the matter before that.
    bool catalogueRead;
};

class RfOutOnlyPort : public testing::TestWithParam<OutOnlyCase> {};

TEST_P(RfOutOnlyPort, AsksWhenThePortCannotBeUsed)
{
    const OutOnlyCase c = GetParam();
    TestBench t;
    sim::T530Config config = t530Config(c.configuration);
    config.firmwareLevel = c.firmwareLevel;
    config.calibrationFiles = c.calibrationFiles;
    t.addPowerMeter();
    t.addTestSet(config);
    // Queued for every case, also for those that should not ask. An unwanted question would be
    // answered and then caught by the count of prompts below.
    t.prompter.queue(Answer::Yes);

    EXPECT_TRUE(t.gpib.Check());

    ASSERT_EQ(static_cast<int>(t.prompter.shown().size()), c.questions);
    for (const auto& shown : t.prompter.shown()) {
        EXPECT_EQ(shown.prompt.title, "Notification");
        EXPECT_EQ(shown.prompt.text, kOutOnlyQuestion);
        EXPECT_EQ(shown.prompt.buttons, platform::Buttons::YesNo);
    }
    EXPECT_EQ(t.gpib.Config(), c.configAfterYes);
    const auto writes = t.writes(kTestSetAddress);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "pl13:vers:calf:coun?"), c.catalogueRead ? 1 : 0);
}

const std::vector<std::string> kWithAux = {"rfsrc1_level_sys_loss", "rfsrc1_aux_level_sys_loss"};
// Has as many files as the list above, so the name of the aux file has to decide and not the
// length of the catalogue.
const std::vector<std::string> kWithoutAux = {"rfsrc1_level_sys_loss", "rfsrc2_level_sys_loss"};

// Firmware level 9 gets as far as the catalogue, level 8 does not. Configuration 4 with level 9
// and the aux file therefore keeps its port unasked. With level 8 the question comes without a
// look at the catalogue, and with level 9 but no aux file it comes after reading it. Configuration
// 2 has no such port, so even level 8 raises no question.
INSTANTIATE_TEST_SUITE_P(
    Cases, RfOutOnlyPort,
    testing::Values(OutOnlyCase{"UsablePort", 4, 9, kWithAux, 0, 4, true},
                    OutOnlyCase{"OldFirmwareWithSource2", 4, 8, kWithAux, 1, 2, false},
                    OutOnlyCase{"OldFirmwareWithoutSource2", 3, 8, kWithAux, 1, 1, false},
                    OutOnlyCase{"EmptyCatalogue", 4, 9, {}, 1, 2, true},
                    OutOnlyCase{"CatalogueWithoutAuxFile", 3, 9, kWithoutAux, 1, 1, true},
                    OutOnlyCase{"NoPortHardwareNoQuestion", 2, 8, {}, 0, 2, false}),
    testing_support::CaseName());

TEST(RfOutOnlyPort, NoEndsTheProgramWithEverySessionClosed)
{
    TestBench t;
    sim::T530Config config = t530Config(4);
    config.firmwareLevel = 8;
    t.addPowerMeter();
    t.addTestSet(config);
    t.prompter.queue(Answer::No);
    EXPECT_THROW(t.gpib.Check(), platform::ProgramEnd);
    // The question itself is the only prompt. After No the program ends without a further message,
    // unlike the other endings tested here.
    EXPECT_EQ(t.prompter.shown().size(), 1u);
    EXPECT_EQ(t.visa.openObjects(), 0u);
}

}  // namespace
