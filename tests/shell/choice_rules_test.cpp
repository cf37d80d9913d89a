/*
 * Checks how ticking one box changes the others, the calibration panel selection and the install
 * questions. A table row gives the instrument's features and a sequence of clicks; the test body
 * plays them through set() and compares the complete end state. A separate test records the change
 * notifications, since the rules call set-like changes on one another and must neither loop nor
 * report twice.
 */
#include "case_name.h"
#include "shell/choice_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using shell::ChoiceBox;
using B = ChoiceBox;

// One row of the table: the first members set up the rules, the last three say what must hold once
// the clicks have been played.
struct RuleCase {
    const char* name;
    bool source2;
    bool selfDiagSupported;
    std::vector<std::pair<ChoiceBox, int>> clicks;  // in order
    std::set<ChoiceBox> ticked;                     // every box ticked afterwards
    // Rows give four values, but the test body compares three fields. Empty braces expect those
    // fields to be as in a selection that was never touched.
    shell::CalPanelSelection selection;
    // Titles in the order they were asked; a question that came twice would fail the row.
    std::vector<std::string> installQuestions;
};

class ChoiceRulesTable : public testing::TestWithParam<RuleCase> {};

TEST_P(ChoiceRulesTable, LeaveTheBoxesAndSelectionAsClicked)
{
    const RuleCase& c = GetParam();
    instrument::InstrumentRecord record;
    // The record and the callback are both in place before the first click, because the rules run
    // inside set().
    record.RFSource2Present = c.source2;
    shell::CalPanelSelection selection;
    shell::ChoiceRules rules(record, selection);
    rules.SelfDiagSupported = c.selfDiagSupported;
    std::vector<std::string> questions;
    rules.onInstallQuestion = [&](const std::string& title) { questions.push_back(title); };

    for (const auto& [box, value] : c.clicks)
        rules.set(box, value);

    // Goes through the full list of boxes, so a box ticked by mistake fails as surely as one that
    // is missing, and the failure names it.
    for (const shell::ChoiceBoxText& text : shell::ChoiceBoxTexts())
        EXPECT_EQ(rules.ticked(text.box), c.ticked.count(text.box) == 1) << text.name;
    EXPECT_EQ(selection.SelectSource1, c.selection.SelectSource1);
    EXPECT_EQ(selection.SelectSource2, c.selection.SelectSource2);
    EXPECT_EQ(selection.SelectPortInOut, c.selection.SelectPortInOut);
    EXPECT_EQ(questions, c.installQuestions);
}

// Order matters in these rows. Atten2 alone ticks Source Cal, but with Source Cal already ticked
// it clears it, unless RFIO is ticked too. Clearing boxes does not take the selection back: RFIO
// set and then cleared leaves no box ticked, yet the selection is the same as with RFIO still on.
// The question is likewise asked on ticking and not again on clearing.
INSTANTIATE_TEST_SUITE_P(
    Rules, ChoiceRulesTable,
    testing::Values(
        RuleCase{"Atten1WithoutSource2", false, false, {{B::Atten1, 1}},
                 {B::Atten1, B::PwrMeterVerify, B::SelfDiag, B::SrcCal}, {true, false, true, false}, {}},
        RuleCase{"Vector1WithSource2", true, true, {{B::Vector1, 1}},
                 {B::Vector1, B::PwrMeterVerify, B::SelfDiag, B::SrcCal}, {true, true, true, false}, {}},
        // Clearing the power meter box clears the self test, whose own rule then clears Source Cal
        // before the Option 002 exception is looked at.
        RuleCase{"Atten1ClearedCascadesThroughSelfDiag", true, true,
                 {{B::Option002, 1}, {B::Atten1, 1}, {B::Atten1, 0}},
                 {B::Option002}, {true, true, true, false}, {"Second Source Cal Files"}},
        // With the power meter and self test boxes already clear, clearing a module box reaches its
        // own Source Cal rule: it keeps Source Cal for Option 002 and clears it otherwise.
        RuleCase{"Atten1ClearedKeepsSourceCalForOption002", true, true,
                 {{B::Option002, 1}, {B::Atten1, 1}, {B::PwrMeterVerify, 0}, {B::SrcCal, 1}, {B::Atten1, 0}},
                 {B::Option002, B::SrcCal}, {true, true, true, false}, {"Second Source Cal Files"}},
        RuleCase{"Vector1ClearedClearsSourceCalWithoutOption002", false, true,
                 {{B::Vector1, 1}, {B::PwrMeterVerify, 0}, {B::SrcCal, 1}, {B::Vector1, 0}}, {},
                 {true, false, true, false}, {}},
        RuleCase{"RfioAsksTheInstallQuestion", false, false, {{B::RFIO, 1}},
                 {B::RFIO, B::PwrMeterVerify, B::SelfDiag, B::SrcCal}, {true, false, true, false}, {"RFIO Cal Files"}},
        RuleCase{"RfioClearedAsksNothing", false, false, {{B::RFIO, 1}, {B::RFIO, 0}}, {}, {true, false, true, false},
                 {"RFIO Cal Files"}},
        RuleCase{"Atten2TicksSourceCalAndSource2", false, false, {{B::Atten2, 1}}, {B::Atten2, B::SrcCal},
                 {true, true, false, false}, {}},
        RuleCase{"Atten2WhileSourceCalTickedClearsIt", false, false, {{B::SrcCal, 1}, {B::Atten2, 1}}, {B::Atten2},
                 {true, false, false, false}, {}},
        RuleCase{"Atten2KeepsSourceCalWithRfio", false, false, {{B::RFIO, 1}, {B::Atten2, 1}},
                 {B::RFIO, B::Atten2, B::SrcCal, B::PwrMeterVerify, B::SelfDiag}, {true, false, true, false},
                 {"RFIO Cal Files"}},
        RuleCase{"Vector2DoesNotSelectSource2", false, false, {{B::Vector2, 1}}, {B::Vector2, B::SrcCal},
                 {true, false, false, false}, {}},
        RuleCase{"Option002TicksSourceCal", true, false, {{B::Option002, 1}}, {B::Option002, B::SrcCal},
                 {true, true, true, false}, {"Second Source Cal Files"}},
        RuleCase{"Option002ClearedWithSourceCalTicked", false, false, {{B::Option002, 1}, {B::Option002, 0}}, {},
                 {true, false, true, false}, {"Second Source Cal Files"}},
        RuleCase{"Option003BoxesFollowEachOther", false, false, {{B::Option003, 1}}, {B::Option003, B::Option003Test},
                 {}, {}},
        RuleCase{"EdgeBoxesFollowEachOther", false, false, {{B::EdgeTest, 1}, {B::Edge, 0}, {B::Edge, 1}},
                 {B::Edge, B::EdgeTest}, {}, {}},
        RuleCase{"SourceCalAndPowerMeterTickSelfDiag", false, false, {{B::SrcCal, 1}, {B::PwrMeterVerify, 1}},
                 {B::SrcCal, B::PwrMeterVerify, B::SelfDiag}, {true, false, false, false}, {}},
        RuleCase{"ClearingPowerMeterClearsSelfDiagAndSourceCal", false, false,
                 {{B::SrcCal, 1}, {B::PwrMeterVerify, 1}, {B::PwrMeterVerify, 0}}, {}, {true, false, false, false},
                 {}},
        RuleCase{"SelfDiagTicksBothWhenSupported", false, true, {{B::SelfDiag, 1}},
                 {B::SelfDiag, B::PwrMeterVerify, B::SrcCal}, {true, false, false, false}, {}},
        RuleCase{"SelfDiagAloneWhenNotSupported", false, false, {{B::SelfDiag, 1}}, {B::SelfDiag}, {}, {}},
        RuleCase{"SettingTheSameValueRunsNoRule", false, false, {{B::Benchproof, 1}, {B::SrcCal, 0}}, {B::Benchproof},
                 {}, {}}),
    testing_support::CaseName());

// Pins down both the number and the order of notifications, which the table above does not look
// at.
TEST(ChoiceRules, EveryChangeIsReportedOnceToTheWindow)
{
    instrument::InstrumentRecord record;
    shell::CalPanelSelection selection;
    shell::ChoiceRules rules(record, selection);
    std::vector<std::pair<ChoiceBox, int>> changes;
    rules.onChange = [&](ChoiceBox box, int value) { changes.emplace_back(box, value); };
    // The clicked box is reported first, then its partner Option003. The two boxes follow each
    // other, and the chain ends because setting a box to the value it already has runs no rule.
    rules.set(B::Option003Test, 1);
    // Repeats the value on purpose: the list below must still hold two entries, not four.
    rules.set(B::Option003Test, 1);
    EXPECT_EQ(changes, (std::vector<std::pair<ChoiceBox, int>>{{B::Option003Test, 1}, {B::Option003, 1}}));
}

}  // namespace
