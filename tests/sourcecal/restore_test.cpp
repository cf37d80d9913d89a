/*
 * Sends calibration files to a simulated test set and compares the resulting bus commands, waits,
 * prompts and held data with what the transfer and the restore must produce. Each transfer test
 * builds its own SourceCalBench, whose Check runs and whose transcript is cleared before the
 * transfer starts, so the commands read back are the transfer's own. The restore tests go one step
 * higher: they choose a group of files, and the generic data passes from a folder through the
 * readers and the transfer into the test set. The last tests give broken and odd generic files
 * straight to the readers, with no bench at all.
 */
#include "case_name.h"
#include "sim/t530.h"
#include "recording_wait_display.h"
#include "source_cal_bench.h"
#include "sourcecal/restore.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_support;
using sourcecal::CalFileTransfer;

// The caption starts as the text that the "Neither" case expects, so that case holds as long as a
// run without a choice leaves no other caption behind.
struct FakeRestoreView : sourcecal::RestoreView {
    void setCaption(const std::string& text) override { caption = text; }
    void addFileLine(const std::string& line) override { files += line; }
    std::string caption = "Cal Files ";
    std::string files;
};

// The commands sent to the test set, without the "*cls" the layer adds after each.
std::vector<std::string> testSetCommands(const TestBench& t)
{
    std::vector<std::string> commands;
    for (const std::string& w : t.writes(kTestSetAddress)) {
        // The "syst:err?" queries stay in the list, so the expected sequences and the index
        // positions below have to count them.
        if (w != "*cls")
            commands.push_back(w);
    }
    return commands;
}

TEST(CalFileTransfer, NumbersOnTheWireInBothDialects)
{
    // This form has six decimals at any size, with a minus sign or nothing in front.
    EXPECT_EQ(sourcecal::SixDecimals(0.5), "0.500000");
    EXPECT_EQ(sourcecal::SixDecimals(-1.25), "-1.250000");
    EXPECT_EQ(sourcecal::SixDecimals(0.1), "0.100000");
    // The short form puts a blank where a plus sign would stand and drops the zero before the
    // decimal point: 0.5 becomes " .5" and -0.5 becomes "-.5", while a plain zero keeps its digit.
    EXPECT_EQ(sourcecal::ShortForm(0.5), " .5");
    EXPECT_EQ(sourcecal::ShortForm(-0.5), "-.5");
    EXPECT_EQ(sourcecal::ShortForm(12), " 12");
    EXPECT_EQ(sourcecal::ShortForm(0), " 0");
    EXPECT_EQ(sourcecal::ShortForm(-12.375), "-12.375");
}

TEST(CalFileTransfer, LevelLossFileIsWrittenWithItsPauses)
{
    SourceCalBench b;
    b.addStandardBench(4);
    CalFileTransfer transfer(b.t.gpib, b.t.clock, b.t.prompter);
    // The values run row by row: with two columns, 0.25 is row 0, column 1 and -1 is row 1, column
    // 0.
    const sourcecal::CalTable table{"12/13/2026", 2, 2, {0.5, 0.25, -1, 2}};
    ASSERT_TRUE(transfer.WriteLevelLossFile("rfsrc2_level_sys_loss", 2, table));
    // The order matters: the source's correction is off before the first cell and comes on again
    // after the store, and the error queue is read between the closing "cal:end" and the store.
    // The row maximum is sent as the last row's index, so two rows give 1.
    EXPECT_EQ(testSetCommands(b.t),
              (std::vector<std::string>{"pl13:stat:rfs2:lev:sysl:cal off", "pl13:cal:date 'rfsrc2_level_sys_loss', 12/13/2026",
                                        "pl13:cal:file:max:row 'rfsrc2_level_sys_loss',1", "pl13:cal:end", "pl13:cal:beg",
                                        "pl13:cal:data 'rfsrc2_level_sys_loss',0,0,0.500000",
                                        "pl13:cal:data 'rfsrc2_level_sys_loss',0,1,0.250000",
                                        "pl13:cal:data 'rfsrc2_level_sys_loss',1,0,-1.000000",
                                        "pl13:cal:data 'rfsrc2_level_sys_loss',1,1,2.000000", "pl13:cal:end",
                                        // The file's error queue, read once before it is stored.
                                        "syst:err?", "syst:err?", "PL13:CAL:STOR", "pl13:stat:rfs2:lev:sysl:cal on"}));
    // The cells go as one batch: no "*cls" clears the error queue between them.
    const std::vector<std::string> all = b.t.writes(kTestSetAddress);
    EXPECT_EQ(std::count(all.begin(), all.end(), "*cls"), 4);  // after the correction, the check, the store
    // The waits are in milliseconds and in order. The four of 3 belong to the four cells of the 2
    // by 2 table, and the 2000 is the pause after the store.
    EXPECT_EQ(b.t.clock.waits(), (std::vector<std::int64_t>{200, 100, 3, 3, 3, 3, 2000}));
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

// This dialect sends no date and no row maximum and leaves the corrections alone, which is why
// WriteRfioFile takes no source number.
TEST(CalFileTransfer, RfioFileIsWrittenInItsDialect)
{
    SourceCalBench b;
    b.addStandardBench(4);
    CalFileTransfer transfer(b.t.gpib, b.t.clock, b.t.prompter);
    // One value for each shape of the short form: a positive fraction, a negative fraction, a
    // whole number and zero.
    const sourcecal::CalTable table{"", 2, 2, {0.5, -0.5, 12, 0}};
    ASSERT_TRUE(transfer.WriteRfioFile("ri_aux_out_cable", table));
    EXPECT_EQ(testSetCommands(b.t),
              (std::vector<std::string>{"PL13:CAL:BEG", "PL13:CAL:DATA 'ri_aux_out_cable',  0,  0,  .5",
                                        "PL13:CAL:DATA 'ri_aux_out_cable',  0,  1, -.5",
                                        "PL13:CAL:DATA 'ri_aux_out_cable',  1,  0,  12",
                                        "PL13:CAL:DATA 'ri_aux_out_cable',  1,  1,  0", "PL13:CAL:END", "syst:err?",
                                        "syst:err?", "PL13:CAL:STOR"}));
    // No pause between the cells and none of 2 s after the store, unlike the level-loss file.
    EXPECT_EQ(b.t.clock.waits(), (std::vector<std::int64_t>{100}));
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

// A file whose write takes over a second shows its progress, in both dialects, and a stored level
// file the 2 s after its store, not to be interrupted.
TEST(CalFileTransfer, AWriteOverASecondShowsItsProgress)
{
    SourceCalBench b;
    b.t.addPowerMeter();
    sim::T530Config config = t530Config(4);
    // At 20 ms a cell, the 40 x 13 = 520 cells of the level file take over 10 s and the 9 x 12 =
    // 108 of the other over 2 s, so both pass the second from which progress is shown.
    config.timing.latencyMs = 20;  // a test set that takes its time over each cell
    b.t.addTestSet(config);
    b.t.addGenerator();
    // The instruments are added by hand here to change the latency, so the Check and the clearing
    // that addStandardBench includes must be asked for.
    b.checked();
    RecordingWaitDisplay display;
    b.t.clock.showWaitsOn(&display);
    CalFileTransfer transfer(b.t.gpib, b.t.clock, b.t.prompter);
    const sourcecal::CalTable level{"12/13/2026", 40, 13, std::vector<double>(40 * 13, 0.5)};
    ASSERT_TRUE(transfer.WriteLevelLossFile("rfsrc2_level_sys_loss", 2, level));
    const sourcecal::CalTable rfio{"", 9, 12, std::vector<double>(9 * 12, 0.5)};
    ASSERT_TRUE(transfer.WriteRfioFile("atn_aux_sys_rnge_cal1", rfio));
    // The display is declared after the bench and is destroyed before it; taking it off the clock
    // leaves no pointer to it behind.
    b.t.clock.showWaitsOn(nullptr);
    std::vector<std::string> purposes;
    for (const RecordingWaitDisplay::Wait& wait : display.shown)
        purposes.push_back(wait.purpose);
    EXPECT_EQ(purposes, (std::vector<std::string>{"Writing the calibration file rfsrc2_level_sys_loss",
                                                  "Storing the calibration file rfsrc2_level_sys_loss. Do not interrupt power.",
                                                  "Writing the calibration file atn_aux_sys_rnge_cal1"}));
    EXPECT_GT(display.lastLeftOf["Writing the calibration file atn_aux_sys_rnge_cal1"], 0);
    EXPECT_EQ(display.shown[1].totalMs, 2000);  // the store's prescribed pause
    // Each wait that was opened on the display was also closed.
    EXPECT_EQ(display.open, 0);
}

// A cell the test set refuses keeps its old value, with an entry in the error queue: the write
// fails with the test set's words and the file is not stored, in both dialects.
TEST(CalFileTransfer, RefusedCellFailsTheWriteAndNothingIsStored)
{
    struct Case {
        const char* name;
        std::string file;
        bool levelLoss;
    };
    // The flag picks the writer and, below, the spelling of the data command that the fault has to
    // match.
    const Case cases[] = {{"LevelLoss", "rfsrc2_level_sys_loss", true}, {"Rfio", "ri_aux_out_cable", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceCalBench b;
        b.addStandardBench(4);
        const char* header = c.levelLoss ? "pl13:cal:data" : "PL13:CAL:DATA";
        // The cells go out row by row, so the third data command of a 2 by 2 table is row 1,
        // column 0. The fault strikes once; the fourth cell is taken.
        b.t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::Refused, .header = header, .nth = 3, .times = 1});
        const auto* testSet = dynamic_cast<const sim::T530*>(b.t.bench.find(kTestSetAddress));
        // A copy, taken before the write, because the accepted cells change the active file.
        const sim::CalibrationFile before = testSet->calibrationFiles().active(c.file);
        CalFileTransfer transfer(b.t.gpib, b.t.clock, b.t.prompter);
        const sourcecal::CalTable table{"12/13/2026", 2, 2, {0.5, 0.25, -1, 2}};
        const bool written =
            c.levelLoss ? transfer.WriteLevelLossFile(c.file, 2, table) : transfer.WriteRfioFile(c.file, table);
        EXPECT_FALSE(written);
        ASSERT_EQ(b.t.prompter.shown().size(), 1u);
        EXPECT_EQ(b.t.prompter.shown()[0].prompt.text,
                  "The test set did not take the calibration file " + c.file +
                      " whole: -222,\"Data out of range\". Where it refused a value it kept the one it had; the file "
                      "was not stored.");
        const std::vector<std::string> sent = testSetCommands(b.t);
        // Both dialects spell the store command in capitals, so one count serves both cases.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "PL13:CAL:STOR"), 0);
        // The refused cell (row 1, column 0) kept what it held; the stored copy is as it was.
        EXPECT_DOUBLE_EQ(testSet->calibrationFiles().active(c.file).rows[1][0], before.rows[1][0]);
        EXPECT_EQ(testSet->calibrationFiles().stored(c.file).rows, before.rows);
        // The transfer has read the refusal out of the error queue, so nothing is left there to be
        // blamed on a later command.
        EXPECT_EQ(b.t.ask(kTestSetAddress, "syst:err?"), "+0,\"No error\"");
        EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
    }
}

TEST(CalFileTransfer, StoreWaitsForTheTestSetAndMakesTheDataStay)
{
    SourceCalBench b;
    b.addStandardBench(4);
    // Sent past the transfer, this changes the active data without storing it. The 0.75 at row 3,
    // column 4 can reach the stored copy only through StoreCalFiles.
    b.t.send(kTestSetAddress, "pl13:cal:beg;:pl13:cal:data 'rfsrc1_level_sys_loss',3,4,0.75;:pl13:cal:end");
    CalFileTransfer transfer(b.t.gpib, b.t.clock, b.t.prompter);
    EXPECT_TRUE(transfer.StoreCalFiles());
    const auto* testSet = dynamic_cast<const sim::T530*>(b.t.bench.find(kTestSetAddress));
    EXPECT_DOUBLE_EQ(testSet->calibrationFiles().stored("rfsrc1_level_sys_loss").rows[3][4], 0.75);
    EXPECT_TRUE(b.t.prompter.shown().empty());
}

TEST(CalFileTransfer, StoreThatIsNeverConfirmedIsGivenUpOnWithAMessage)
{
    SourceCalBench b;
    b.addStandardBench(4);
    // The transfer asks "syst:sync?" to learn whether the store is done; a reply of 0 does not
    // confirm it.
    b.t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::GivenReply, .header = "syst:sync?", .text = "0"});
    CalFileTransfer transfer(b.t.gpib, b.t.clock, b.t.prompter);
    EXPECT_FALSE(transfer.StoreCalFiles());
    ASSERT_EQ(b.t.prompter.shown().size(), 1u);
    EXPECT_NE(b.t.prompter.shown()[0].prompt.text.find("did not confirm"), std::string::npos);
}

TEST(CalFileTransfer, FrontPanelKeepsTwelveCharactersOfItsIdentity)
{
    SourceCalBench b;
    b.addStandardBench(4);
    // Two blanks lead and one trails the 16 characters. Blanks must go before the cut to twelve:
    // the other way round, two of the twelve places would be lost to them and the result would end
    // at 8.
    b.t.send(kTestSetAddress, "pl13:latc:fpan:eeprom:serial_num '  US12345678901234 '");
    // The command that set up the serial number must not shift the index positions checked below.
    b.t.bench.transcript().clear();
    CalFileTransfer transfer(b.t.gpib, b.t.clock, b.t.prompter);
    ASSERT_TRUE(transfer.WriteFrontPanelEeprom());
    const std::vector<std::string> sent = testSetCommands(b.t);
    ASSERT_EQ(sent.size(), 4u + 10u);  // two queries with their error checks, then ten writes
    EXPECT_EQ(sent[4], "pl13:latc:fpan:eeprom:name 'FRONT PANEL'");
    EXPECT_EQ(sent[6], "pl13:latc:fpan:eeprom:serial_num 'US1234567890'");
    EXPECT_EQ(sent[13], "pl13:latc:fpan:eeprom:pic '99'");
    EXPECT_EQ(b.t.ask(kTestSetAddress, "pl13:latc:fpan:eeprom:serial_num?"), "US1234567890");
}

// The files are listed in the order in which they must be written, since the test compares the
// lists as a whole.
struct RestoreCase {
    const char* name;
    sourcecal::RestoreChoice choice;
    const char* caption;
    std::vector<std::string> files;
};

class Restore : public testing::TestWithParam<RestoreCase> {};

TEST_P(Restore, WritesTheGroupsFilesFromTheirGenericData)
{
    const RestoreCase& c = GetParam();
    SourceCalBench b;
    b.addStandardBench(4);
    CalFileTransfer transfer(b.t.gpib, b.t.clock, b.t.prompter);
    sourcecal::CalibrationFileRestore restore(transfer, b.t.prompter, b.t.clock, runtimeDataFolder());
    FakeRestoreView view;
    restore.Run(view, c.choice);
    EXPECT_EQ(view.caption, c.caption);
    std::vector<std::string> written;
    for (const std::string& command : testSetCommands(b.t)) {
        // A level-loss file is recognised by its row maximum, sent once, and an RFIO file by its
        // data commands in capitals. The match heeds case, so the level-loss cells in small
        // letters are passed over.
        for (const char* prefix : {"pl13:cal:file:max:row '", "PL13:CAL:DATA '"}) {
            if (command.rfind(prefix, 0) == 0) {
                const std::string name = command.substr(std::string(prefix).size(), command.find('\'', std::string(prefix).size()) -
                                                                                       std::string(prefix).size());
                // An RFIO file names itself in every cell, so repeats in a row count as one file.
                // A file written again after another one would still appear twice and fail the
                // comparison.
                if (written.empty() || written.back() != name)
                    written.push_back(name);
            }
        }
    }
    EXPECT_EQ(written, c.files);
    // Each level-loss file is written with its own source's correction off.
    std::string correctionOff;
    // The source digit follows the 13 characters of "pl13:stat:rfs" in the correction command and
    // the 20 of "pl13:cal:date 'rfsrc" in the date command. With no correction switched off
    // before, the remembered digit is empty and the comparison fails.
    for (const std::string& command : testSetCommands(b.t)) {
        if (command.rfind("pl13:stat:rfs", 0) == 0 && command.find(":lev:sysl:cal off") != std::string::npos)
            correctionOff = command.substr(13, 1);
        if (command.rfind("pl13:cal:date 'rfsrc", 0) == 0) {
            EXPECT_EQ(correctionOff, command.substr(20, 1)) << command;
        }
    }
    EXPECT_TRUE(b.t.prompter.shown().empty()) << testing::PrintToString(b.t.promptTexts());
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());

    // What the test set holds is the generic data.
    const auto* testSet = dynamic_cast<const sim::T530*>(b.t.bench.find(kTestSetAddress));
    for (const std::string& name : c.files) {
        // The other files have the RFIO layout, which ReadLevelLossGeneric does not read.
        if (name.find("level_sys_loss") == std::string::npos)
            continue;
        const sourcecal::GenericRead generic =
            sourcecal::ReadLevelLossGeneric(sourcecal::GenericDataFile(runtimeDataFolder(), name));
        const sim::CalibrationFile& file = testSet->calibrationFiles().active(name);
        // Stops here on a wrong size, before a row is indexed. The tolerance after it covers the
        // rounding to six decimals on the wire.
        ASSERT_EQ(file.rows.size(), generic.table.rows) << name;
        EXPECT_NEAR(file.rows[3][4], generic.table.at(3, 4), 1e-6) << name;
    }
}

// The two groups overlap: the auxiliary file of source 2 and "atn_aux_sys_rnge_cal2" belong to
// both. A choice with nothing set writes no file.
INSTANTIATE_TEST_SUITE_P(
    CheckBoxes, Restore,
    testing::Values(RestoreCase{"RfioModuleReplaced", {.rfio = true},
                                "RFIO Cal Files",
                                {"rfsrc1_aux_level_sys_loss", "rfsrc2_aux_level_sys_loss", "atn_aux_sys_rnge_cal1",
                                 "atn_aux_sys_rnge_cal2", "ri_aux_out_cable"}},
                    RestoreCase{"Option002Installed", {.option002 = true},
                                "Second Source Cal Files",
                                {"rfsrc2_level_sys_loss", "rfsrc2_aux_level_sys_loss", "atn_aux_sys_rnge_cal2"}},
                    RestoreCase{"Neither", {}, "Cal Files ", {}}),
    testing_support::CaseName());

TEST(Restore, BrokenGenericFileIsNamedAndNothingOfItIsSent)
{
    SourceCalBench b;
    b.addStandardBench(4);
    TempFolder folder;
    std::filesystem::create_directory(folder.path() / "ModGenericData");
    // The fields are a name, a date, the row and column counts, then the values. "oops" is the
    // third value of a 2 by 2 table, hence row 1, column 0.
    folder.write("ModGenericData/rfsrc2_level_sys_loss.txt", "x;01/01/2026;2;2;0.5;0.25;oops;2");
    CalFileTransfer transfer(b.t.gpib, b.t.clock, b.t.prompter);
    sourcecal::CalibrationFileRestore restore(transfer, b.t.prompter, b.t.clock, folder.path());
    FakeRestoreView view;
    // A file that fails does not end the restore: the remaining two of the group are still tried,
    // and each gets its own message.
    restore.Run(view, {.option002 = true});
    ASSERT_EQ(b.t.prompter.shown().size(), 3u);  // the broken file and the two missing ones
    EXPECT_EQ(b.t.prompter.shown()[0].prompt.text,
              "The generic data file " + (folder.path() / "ModGenericData" / "rfsrc2_level_sys_loss.txt").string() +
                  " line 1: the value of row 1, column 0 (\"oops\") is no number. The file rfsrc2_level_sys_loss was not "
                  "written.");
    // The valid values before "oops" were not sent either, so a file is read completely before its
    // first command goes out.
    EXPECT_TRUE(testSetCommands(b.t).empty());
}

struct BadGeneric {
    const char* name;
    std::string text;
    const char* problem;
};

class BadGenericFile : public testing::TestWithParam<BadGeneric> {};

TEST_P(BadGenericFile, IsRefusedNamingWhatIsWrong)
{
    TempFolder folder;
    const auto file = folder.write("g.txt", GetParam().text);
    const sourcecal::GenericRead read = sourcecal::ReadLevelLossGeneric(file);
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.error.find(GetParam().problem), std::string::npos) << read.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadGenericFile,
    testing::Values(BadGeneric{"Empty", "", "holds 1 fields"},
                    BadGeneric{"RowsNoNumber", "x;d;two;2;1;2;3;4", "the row count \"two\""},
                    BadGeneric{"ColumnsZero", "x;d;2;0", "the column count \"0\""},
                    BadGeneric{"TooFewValues", "x;d;2;2;1;2;3", "holds 3 values where 2 rows of 2 columns need 4"},
                    BadGeneric{"ValueOnSecondLine", "x;d;1;2;\r\n1;zz", "line 2: the value of row 0, column 1"}),
    testing_support::CaseName());

TEST(RfioGeneric, ReadsTheNumberAtTheStartOfEachLine)
{
    TempFolder folder;
    // The first line is a heading and is skipped. Text after the number, as in "0.5 dB", is
    // ignored, and forms such as "-.25" and "1E-3" count as numbers.
    const auto good = folder.write("r.txt", "heading\r\n0.5 dB\r\n-.25\r\n12\r\n1E-3\r\n");
    const sourcecal::GenericRead read = sourcecal::ReadRfioGeneric(good, 2, 2);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.table.values, (std::vector<double>{0.5, -0.25, 12, 0.001}));
    const auto bad = folder.write("s.txt", "heading\r\n0.5\r\nnone\r\n");
    EXPECT_NE(sourcecal::ReadRfioGeneric(bad, 1, 2).error.find("line 3 (\"none\") does not start with a number"),
              std::string::npos);
    EXPECT_FALSE(sourcecal::ReadRfioGeneric(bad, 2, 2).ok);
}

}  // namespace
