// The pure parts of a Burstwise run: the step count, the wizard's steps and its Shift rule, the
// grid's numbers and saved form, and the baseband delay reference files.
#include "burstwise/bbgen_delays.h"
#include "burstwise/results_grid.h"
#include "burstwise/setup_wizard.h"
#include "burstwise/test_options.h"
#include "case_name.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace burstwise;

// A step is one run of one test: each of the four source 1 configurations runs five tests and
// source 2 runs three, so a band has 4 x 5 + 3 = 23 steps and the default five bands have 115. The
// sequence tests expect the same 115 as the progress bar's maximum, so a test added to a band
// changes both numbers.
TEST(BurstwiseOptions, DefaultsAndStepCounts)
{
    TestSelection fresh;
    EXPECT_EQ(StepCount(fresh), 0);
    EXPECT_TRUE(fresh.test(kCalibrateSource));
    TestSelection selection;
    // Switched off before the defaults are set, so that a default which turned it back on would
    // show.
    selection.tests[kCalibrateSource] = false;
    SetDefaultTestOptions(selection);
    EXPECT_EQ(StepCount(selection), 115);
    EXPECT_FALSE(selection.test(kCalibrateSource));  // keeps its own state
    // Clears the tests but not the bands, so the one source 2 test counts once in each of the five
    // bands. Calibrating the source then adds nothing: it can be selected but is no step.
    selection.tests.fill(false);
    selection.tests[kSource2GmskPower] = true;
    EXPECT_EQ(StepCount(selection), 5);
    selection.tests[kCalibrateSource] = true;
    EXPECT_EQ(StepCount(selection), 5);
    EXPECT_EQ(BandOptionText(2), "GSM900 (943MHz / ARFCN 40)");
    EXPECT_EQ(BandOptionText(3), "DCS1800 (1842MHz / ARFCN 696)");
}

TEST(BurstwiseWizard, StepsSayWhatToDo)
{
    EXPECT_EQ(WizardStepAt(1).caption, "Setup Wizard - Step 1 of 3");
    EXPECT_EQ(WizardStepAt(1).text,
              "Connect a BNC - BNC lead from \"TRIG IN\" to \"TRIG OUT\" on the rear panel of the T530 being tested");
    EXPECT_EQ(WizardStepAt(2).title, "Step 2 - Remove RF");
    const WizardStep last = WizardStepAt(3);
    EXPECT_EQ(last.nextCaption, "Go!");
    EXPECT_EQ(last.text.rfind("Ensure that the T530 is running one of the following applications\r\n\r\n - K3111", 0), 0u);
    EXPECT_EQ(last.text.find('~'), std::string::npos);
}

// One run of key events on a fresh tracker and the Shift state it must leave. For a release, the
// modifiers are those still held afterwards: letting go of Ctrl under a held Shift is {false,
// kShift}.
struct KeySequence {
    const char* name;
    std::vector<std::pair<bool, Modifiers>> keys;  // down (true) or up, with what is held then
    bool shiftHeld;
};

class BurstwiseShift : public testing::TestWithParam<KeySequence> {};

TEST_P(BurstwiseShift, IsHeldOnlyAsTheKeysSay)
{
    ShiftTracker tracker;
    for (const auto& [down, held] : GetParam().keys) {
        if (down)
            tracker.keyDown(held);
        else
            tracker.keyUp(held);
    }
    // Only the state after the last event is judged. CtrlThenShift and ShiftThenCtrl both end with
    // a key going down while Shift and Ctrl are held, yet they expect false and true: the tracker
    // has to remember earlier events, not just read the last modifiers.
    EXPECT_EQ(tracker.shiftDown(), GetParam().shiftHeld);
}

constexpr Modifiers kShift{true, false, false};
constexpr Modifiers kCtrl{false, true, false};
constexpr Modifiers kShiftCtrl{true, true, false};
constexpr Modifiers kNone{};

INSTANTIATE_TEST_SUITE_P(Keys, BurstwiseShift,
                         testing::Values(KeySequence{"Nothing", {}, false}, KeySequence{"ShiftDown", {{true, kShift}}, true},
                                         KeySequence{"ShiftPressedAndReleased", {{true, kShift}, {false, kNone}}, false},
                                         KeySequence{"CtrlThenShift", {{true, kCtrl}, {true, kShiftCtrl}}, false},
                                         KeySequence{"ShiftThenCtrl", {{true, kShift}, {true, kShiftCtrl}}, true},
                                         KeySequence{"CtrlReleasedWhileShiftHeld",
                                                     {{true, kShift}, {true, kShiftCtrl}, {false, kShift}},
                                                     true}),
                         testing_support::CaseName());

TEST(BurstwiseGrid, NumbersShowThreeDecimalsAndNoReadingAsDashes)
{
    EXPECT_EQ(GridNumber(1.5, ".").text, "1.500");
    EXPECT_EQ(GridNumber(-20, ".").text, "-20.000");
    EXPECT_EQ(GridNumber(0.0004, ".").text, "0.000");
    // The shown text takes the user's decimal separator while the saved text keeps the point: a
    // comma there would split the number into two cells of the comma-separated file.
    const ResultsGrid::Cell comma = GridNumber(-1.25, ",");
    EXPECT_EQ(comma.text, "-1,250");
    EXPECT_EQ(comma.savedText, "-1.250");
    EXPECT_EQ(GridNumber(std::numeric_limits<double>::quiet_NaN(), ",").text, "---");
}

TEST(BurstwiseGrid, SavedTextKeepsEveryLineAtEightCells)
{
    ResultsGrid grid;
    grid.setHeader();
    // Only six of the eight cells are given. Saving fills the line up and drops the commas inside
    // the date, so that the row still splits into eight cells; setText below puts the verdict into
    // the eighth.
    grid.appendRow({{"US1"}, {}, {"2:05 PM Monday, December 14, 2026"}, {}, {"K3107"}, {"A.02.20"}});
    grid.appendRow({{" 943000000"}, {"1"}, {"EPSK Origin Offset"}, GridNumber(40.5, ","), GridNumber(35, ","), {"---"},
                    {"dB"}, {"Pass"}});
    grid.setText(kInformationRow, kVerdictColumn, "Pass");
    EXPECT_EQ(grid.savedText(),
              "Frequency   , Source  , Test                      , Value     , Lo Lim   , Hi Lim   , Unit  ,       Result\r\n"
              "US1, , 2:05 PM Monday December 14 2026, , K3107, A.02.20, , Pass\r\n"
              " 943000000, 1, EPSK Origin Offset, 40.500, 35.000, ---, dB, Pass\r\n");
    EXPECT_EQ(grid.cell(2, 3).text, "40,500");
}

struct ReferenceFiles {
    const char* name;
    std::optional<std::string> settingFile;  // nothing: not there
    std::optional<std::string> dataFile;
    // The first letter after the colon stands for the delay setting file, the second for the data
    // delay file: D where the file's values are used, H where the built-in ones are. C:DH is a
    // good setting file beside a refused data file.
    std::string marker;
    std::string problem;  // the end of the problem text; "" for none
    // Entry 24 is the last of the 25 settings, so it shows that the table was filled to its end; a
    // refused file leaves the built-in 0 there.
    double entry24;
    double dataRow0;
};

// Each line gets its own line end, so lines(24, "1") plus one more line end is a file of 25 lines
// whose last is blank.
std::string lines(int count, const std::string& each)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += each + "\r\n";
    return text;
}

class BurstwiseReferences : public testing::TestWithParam<ReferenceFiles> {};

TEST_P(BurstwiseReferences, AreReadOrRefused)
{
    const ReferenceFiles& r = GetParam();
    testing_support::TempFolder folder;
    // An absent value leaves the file out of the folder, which is no problem to report; a file
    // that is there but has a bad line is one.
    if (r.settingFile)
        folder.write(kDelaySettingFile, *r.settingFile);
    if (r.dataFile)
        folder.write(kDataDelayFile, *r.dataFile);
    const DelayReferences references = ReadDelayReferences(folder.path());
    EXPECT_EQ(CalibrationMarker(references), r.marker);
    if (r.problem.empty()) {
        EXPECT_FALSE(references.problem) << *references.problem;
    } else {
        ASSERT_TRUE(references.problem);
        EXPECT_NE(references.problem->find(r.problem), std::string::npos) << *references.problem;
    }
    // Checked for refused files too: one bad line throws out its whole file, so the good lines
    // before it must not be left in the table.
    EXPECT_EQ(references.delaySettingTable[24], r.entry24);
    EXPECT_EQ(references.dataDelayTable[0], r.dataRow0);
}

// Without its files the program writes the references the delivered files hold.
TEST(BurstwiseReferences, BuiltInValuesAreTheDeliveredFiles)
{
    testing_support::TempFolder empty;
    const DelayReferences builtIn = ReadDelayReferences(empty.path());
    const DelayReferences delivered = ReadDelayReferences(testing_support::runtimeDataFolder());
    ASSERT_FALSE(delivered.problem) << *delivered.problem;
    // Both letters must be D: a delivered file that was not found would fall back to the built-in
    // values, and the comparisons below would set those against themselves.
    EXPECT_EQ(CalibrationMarker(delivered), "C:DD");
    EXPECT_EQ(builtIn.delaySettingTable, delivered.delaySettingTable);
    EXPECT_EQ(builtIn.dataDelayTable, delivered.dataDelayTable);
}

// Each refused case spoils one file; where the other is given as well, its letter stays D and its
// value is used, so the two files are judged separately. The line numbers in the problem texts
// count from 1 and include blank lines.
INSTANTIATE_TEST_SUITE_P(
    Files, BurstwiseReferences,
    testing::Values(ReferenceFiles{"NotThere", std::nullopt, std::nullopt, "C:HH", "", 0, 0.000646098},
                    // Blank lines at the very end of a file are no values.
                    ReferenceFiles{"BothRead", lines(25, "  7") + "\r\n \r\n", lines(5, "6.5E-04") + "\n", "C:DD", "",
                                   7, 0.00065},
                    // An empty line read as 0 would move every value after it a row down.
                    ReferenceFiles{"AnEmptyLineIsNoNumber", lines(25, "1"),
                                   "6.46098E-04\r\n\r\n0\r\n3.367E-05\r\n3.367E-05\r\n0\r\n", "C:DH",
                                   "T530_bbgen_data_delay_cal_data.txt, line 2: an empty line is not a number", 1,
                                   0.000646098},
                    ReferenceFiles{"ALineOfBlanksIsNoNumber", lines(3, "1") + "   \r\n" + lines(21, "1"), std::nullopt,
                                   "C:HH", "T530_bbgen_delay_setting_cal_data.txt, line 4: an empty line is not a number",
                                   0, 0.000646098},
                    ReferenceFiles{"OneValueTooMany", lines(25, "1"), lines(6, "1"), "C:DH",
                                   "T530_bbgen_data_delay_cal_data.txt, line 6: \"1\" is one line too many, it must "
                                   "hold 5 values",
                                   1, 0.000646098},
                    // A leading number is no number: "12 us" would be written as 12, "6,46098E-04" as 6.
                    ReferenceFiles{"ValueWithTextAfterIt", lines(25, "12 us"), std::nullopt, "C:HH",
                                   "T530_bbgen_delay_setting_cal_data.txt, line 1: \"12 us\" is not a number written "
                                   "with a decimal point",
                                   0, 0.000646098},
                    ReferenceFiles{"DecimalComma", lines(25, "1"), "6,46098E-04\r\n0\r\n0\r\n0\r\n0\r\n", "C:DH",
                                   "T530_bbgen_data_delay_cal_data.txt, line 1: \"6,46098E-04\" is not a number", 1,
                                   0.000646098},
                    ReferenceFiles{"EndsEarly", lines(24, "1") + "\r\n", std::nullopt, "C:HH",
                                   "T530_bbgen_delay_setting_cal_data.txt, line 25: the file ends there, but it must hold "
                                   "25 values",
                                   0, 0.000646098},
                    ReferenceFiles{"AWordIsNoNumber", lines(25, "1"), "0\r\n0\r\nabc\r\n0\r\n0\r\n", "C:DH",
                                   "T530_bbgen_data_delay_cal_data.txt, line 3: \"abc\" is not a number", 1, 0.000646098},
                    ReferenceFiles{"NotFinite", lines(2, "1") + "nan\r\n" + lines(22, "1"), std::nullopt, "C:HH",
                                   "line 3: \"nan\" is not a number", 0, 0.000646098}),
    testing_support::CaseName());

}  // namespace
