#include "shell/choices_controller.h"
#include "shell/ui/frm_choices.h"
#include "shell/ui/uc_status_label.h"
#include "test_bench.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using shell::ChoiceBox;

struct NoPrograms : platform::ProcessStarter {
    bool start(const std::filesystem::path&) override { return false; }
};

// The real selector window on a simulated bench, with the message boxes answered by script.
class SelectorWindow : public testing::Test {
protected:
    SelectorWindow()
    {
        t.addStandardBench(4);
        window.attach(&controller);
        controller.Start();
        t.prompter.forget();
    }

    void click(ChoiceBox box) { QTest::mouseClick(window.box(box), Qt::LeftButton, {}, QPoint(6, 6)); }
    bool checked(ChoiceBox box) const { return window.box(box)->isChecked(); }

    TestBench t;
    shell::frmChoices window{LINKWRIGHT_PROGRAM_DIR};
    shell::TaskHost tasks{t.prompter};
    NoPrograms starter;
    platform::CompanionSettings companions;
    shell::CalPanelSelection selection;
    shell::RunFlags flags;
    shell::ChoicesController controller{
        window, {t.gpib, t.record, t.prompter, t.clock, tasks, starter, companions, selection, flags}};
};

TEST_F(SelectorWindow, StartsOnTheSimulatedBenchAndShowsTheSummary)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Select Action");
    EXPECT_EQ(window.lblVersion()->text(), "Version: B.04.06");
    const QString summary = window.lblInstInfo()->text();
    EXPECT_EQ(summary,
              "T530 Wireless Communications Test Set  -   Serial Number:  US44010123\n"
              "Active Application:  K3101  -  Application Revision:  \"A.10.60\"\n"
              "Application Description:  GSM Mobile Test\n"
              "Instrument has Option 003 - Omniloop\n"
              "Instrument has Option 002 - RF Source 2\n");
    EXPECT_EQ(window.statusLabel()->lblStatus()->text(), "Ready");
    EXPECT_TRUE(window.box(ChoiceBox::SelfDiag)->isEnabled());
}

TEST_F(SelectorWindow, ClickedBoxesRunTheirRulesOnScreen)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    click(ChoiceBox::Atten1);
    EXPECT_TRUE(checked(ChoiceBox::Atten1));
    EXPECT_TRUE(checked(ChoiceBox::PwrMeterVerify));
    EXPECT_TRUE(checked(ChoiceBox::SelfDiag));
    EXPECT_TRUE(checked(ChoiceBox::SrcCal));
    EXPECT_TRUE(selection.SelectSource2);

    click(ChoiceBox::PwrMeterVerify);
    EXPECT_FALSE(checked(ChoiceBox::PwrMeterVerify));
    EXPECT_FALSE(checked(ChoiceBox::SelfDiag));

    click(ChoiceBox::Option003);
    EXPECT_TRUE(checked(ChoiceBox::Option003Test));
}

TEST_F(SelectorWindow, BeginTestingWithNothingTickedSaysSo)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.cmdBegin(), Qt::LeftButton);
    ASSERT_EQ(t.prompter.shown().size(), 1u);
    EXPECT_EQ(t.prompter.shown()[0].prompt.text, "Select at least one test, on the right side");
    EXPECT_TRUE(window.isVisible());
}

TEST_F(SelectorWindow, QueryInstrumentButtonRestoresItself)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    t.prompter.queue(platform::Answer::No);
    QTest::mouseClick(window.cmdRegister(), Qt::LeftButton);
    EXPECT_EQ(window.cmdRegister()->text(), "Query Instrument");
    EXPECT_TRUE(window.cmdRegister()->styleSheet().isEmpty());
    EXPECT_FALSE(window.lblInstInfo()->text().isEmpty());
}

TEST_F(SelectorWindow, CaptionsTooltipsAndMenusAreTheProgramsOwn)
{
    EXPECT_EQ(window.findChild<QGroupBox*>("Choices")->title(), "What was Done to the Instrument");
    EXPECT_EQ(window.findChild<QGroupBox*>("PerformATest")->title(), "Perform A Test");
    EXPECT_EQ(window.box(ChoiceBox::RFIO)->text(), "Replaced the RFIO module");
    EXPECT_EQ(window.box(ChoiceBox::EdgeTest)->toolTip(), "Verify the EDGE source hardwae");
    EXPECT_EQ(window.cmdBegin()->toolTip(), "Run the selected test(s).");
    for (const char* name : {"munDiagTest", "mnuExit", "mnuDocuments", "mnuAbout"})
        EXPECT_NE(window.findChild<QAction*>(name), nullptr) << name;
    EXPECT_EQ(window.findChild<QAction*>("mnuExit")->text(), "E&xit");
}

}  // namespace
