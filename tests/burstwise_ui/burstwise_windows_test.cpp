// Burstwise's windows: the setup wizard and its Shift rule, the options dialog, and the test
// window running the verification on the bench, saving, printing and being left mid-run.
#include "burstwise/ui/dlg_confirm_wizard.h"
#include "burstwise/ui/frm_choose_tests.h"
#include "burstwise/ui/frm_do_test.h"
#include "burstwise_bench.h"
#include "case_name.h"
#include "command_output.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "temp_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace burstwise;
using testing_support::BurstwiseBench;

// Return is sent to the dialog itself, not to a button, so this holds only while the dialog takes
// Return as a press of Next on each page. The first two presses turn pages and the third, on
// "Go!", accepts.
TEST(BurstwiseWizard, EnterThreeTimesStartsWithTheDefaults)
{
    dlgConfirmWizard wizard;
    wizard.setSerialNumber("US44010123");
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), "Setup Wizard - Step 1 of 3");
    EXPECT_EQ(wizard.lblSerialNumber()->text(), "Serial Number: US44010123");
    EXPECT_TRUE(wizard.lblVersion()->text().startsWith("Version: "));
    QTest::keyClick(&wizard, Qt::Key_Return);
    EXPECT_EQ(wizard.lblTitle()->text(), "Step 2 - Remove RF");
    QTest::keyClick(&wizard, Qt::Key_Return);
    EXPECT_EQ(wizard.btnNext()->text(), "Go!");
    QTest::keyClick(&wizard, Qt::Key_Return);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_TRUE(wizard.OkayPressed());
    EXPECT_FALSE(wizard.shiftHeld());
}

// One row is a sequence of key events played on the "Go!" button before a single mouse click, with
// the answer shiftHeld() must then give.
struct GoPress {
    const char* name;
    std::vector<std::pair<bool, Qt::Key>> keys;  // pressed (true) or released before the click
    bool shiftHeld;
};

class BurstwiseGoPress : public testing::TestWithParam<GoPress> {};

// Two plain clicks bring up the last page before any key is sent, so the keys of the row reach the
// button while it reads "Go!".
TEST_P(BurstwiseGoPress, ReadsShiftAtTheMomentOfThePress)
{
    dlgConfirmWizard wizard;
    wizard.show();
    wizard.btnNext()->click();
    wizard.btnNext()->click();
    // The modifiers down so far, built up from the row's events. It starts empty and is also what
    // the final click carries.
    Qt::KeyboardModifiers held;
    for (const auto& [press, key] : GetParam().keys) {
        const Qt::KeyboardModifier modifier = key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::ControlModifier;
        if (press) {
            // The event carries the modifiers that were down before this key, so the key's own is
            // added only afterwards. In CtrlThenShift the Shift press therefore carries Ctrl,
            // while in ShiftThenCtrl it carries nothing.
            QTest::keyPress(wizard.btnNext(), key, held);
            held |= modifier;
        } else {
            // The modifier is taken out before the release is sent, so a release, like a press,
            // does not carry its own key's modifier.
            held &= ~Qt::KeyboardModifiers(modifier);
            QTest::keyRelease(wizard.btnNext(), key, held);
        }
    }
    QTest::mouseClick(wizard.btnNext(), Qt::LeftButton, held);
    EXPECT_TRUE(wizard.OkayPressed());
    EXPECT_EQ(wizard.shiftHeld(), GetParam().shiftHeld);
}

// CtrlThenShift and ShiftThenCtrl both end in a click carrying Ctrl and Shift, yet expect opposite
// answers. The click's modifiers alone can't decide it: the order of the key events counts, and
// Shift pressed while Ctrl is already down does not qualify.
INSTANTIATE_TEST_SUITE_P(Keys, BurstwiseGoPress,
                         testing::Values(GoPress{"ShiftHeld", {{true, Qt::Key_Shift}}, true},
                                         GoPress{"CtrlThenShift", {{true, Qt::Key_Control}, {true, Qt::Key_Shift}}, false},
                                         GoPress{"ShiftThenCtrl", {{true, Qt::Key_Shift}, {true, Qt::Key_Control}}, true},
                                         GoPress{"ShiftReleased", {{true, Qt::Key_Shift}, {false, Qt::Key_Shift}}, false}),
                         testing_support::CaseName());

// The three ways out are tried on a fresh wizard each: 0 is the Cancel button, 1 is Esc and 2 is
// the close box. One click on Next comes first, so the user leaves part way through.
TEST(BurstwiseWizard, CancelEscAndTheCloseBoxEndItWithoutGo)
{
    for (int way = 0; way < 3; ++way) {
        dlgConfirmWizard wizard;
        wizard.show();
        wizard.btnNext()->click();
        if (way == 0)
            wizard.btnCancel()->click();
        else if (way == 1)
            QTest::keyClick(&wizard, Qt::Key_Escape);
        else
            wizard.close();
        EXPECT_FALSE(wizard.isVisible());
        EXPECT_FALSE(wizard.OkayPressed()) << way;
    }
}

// The step count is checked at both ends: 115 for the default selection, then 1 when it is cut
// down to a single test with the other bands off.
TEST(BurstwiseOptions, RunTestCountsTheStepsAndTakesTheIterations)
{
    TestSelection selection;
    SetDefaultTestOptions(selection);
    frmChooseTests options(selection, 50);
    EXPECT_EQ(options.numTests(), 115);
    EXPECT_EQ(options.windowTitle(), "Choose test options");
    EXPECT_TRUE(options.getTest(kCalibrateSource));
    // The calibration box is ticked and can't be changed by the user. The loop over the tests
    // below stops short of it for the same reason.
    EXPECT_FALSE(options.chkTests(kCalibrateSource)->isEnabled());
    EXPECT_EQ(options.chkBands(4)->text(), "PCS1900 (1959MHz / ARFCN 656)");
    // Starts at 1, so band 0 stays as the defaults set it and is the band left for the single
    // test.
    for (int band = 1; band < kNumBands; ++band)
        options.setBand(band, false);
    for (int test = 0; test < kCalibrateSource; ++test)
        options.setTest(test, test == kSource2GmskPower);
    EXPECT_EQ(options.lblIterations()->text(), "50");  // the slider's value, where the engineer sees it
    options.slIterations()->setValue(1);
    EXPECT_EQ(options.lblIterations()->text(), "1");
    options.show();
    options.cmdOkay()->click();
    // 1 and 0 are the values of QDialog's Accepted and Rejected; the dialog shut by its close box
    // below must give 0.
    EXPECT_EQ(options.result(), 1);
    EXPECT_EQ(options.numTests(), 1);
    EXPECT_EQ(options.measIterations(), 1);

    frmChooseTests closed(selection, 50);
    closed.show();
    closed.close();
    EXPECT_EQ(closed.result(), 0);
}

// Clicks through the wizard as soon as it is shown, with or without Shift on "Go!".
void answerWizard(bool shift)
{
    // The zero timer fires only once an event loop runs, which is the wizard's own when it opens
    // modally. Call this before the code that opens the wizard, since that code does not return
    // until the wizard is answered.
    QTimer::singleShot(0, [shift] {
        auto* wizard = qobject_cast<dlgConfirmWizard*>(QApplication::activeModalWidget());
        // A failed assertion here leaves only this lambda, not the test that called answerWizard,
        // and the wizard stays unanswered.
        ASSERT_NE(wizard, nullptr);
        wizard->btnNext()->click();
        wizard->btnNext()->click();
        // click() carries no modifiers, so Shift has to reach the button as a key event before it.
        if (shift)
            QTest::keyPress(wizard->btnNext(), Qt::Key_Shift);
        wizard->btnNext()->click();
    });
}

// The test window on a bench, with its save dialog and printer answered by the test.
struct TestWindow : testing::Test {
    // The configuration is taken by the constructor because the bench is built from it before the
    // body runs; a derived fixture passes its own.
    explicit TestWindow(sim::T530Config config = testing_support::burstwiseTestSet()) : b(std::move(config))
    {
        window = std::make_unique<frmDoTest>(TestWindowServices{
            b.t.prompter, b.t.clock,
            [this](const std::filesystem::path& proposedPdf) -> std::unique_ptr<QPrinter> {
                // The proposed path is only recorded. The printer is a real one writing a PDF into
                // the temporary folder, so a test can read back what was printed.
                printProposals.push_back(proposedPdf);
                auto printer = std::make_unique<QPrinter>();
                printer->setOutputFormat(QPrinter::PdfFormat);
                printer->setOutputFileName(QString::fromStdString((folder.path() / "results.pdf").string()));
                return printer;
            },
            [this](const std::filesystem::path& proposed) -> std::optional<std::filesystem::path> {
                presets.push_back(proposed);
                // The hook runs while the window's save handler is still waiting for its answer,
                // which lets a test act as if the dialog were open. saveAs is read after it, so
                // the hook may still change the answer.
                if (onSaveDialog)
                    onSaveDialog();
                return saveAs;
            },
            [this] { ++certificatesPrinted; }, dataFolder()});
        // The sequence reports to the window by reference, so the window is made first.
        sequence = std::make_unique<TestSequence>(
            TestSequenceServices{b.visaSession, b.t.prompter, b.settings,
                                 ReadDelayReferences(testing_support::runtimeDataFolder()), "en_US", testing_support::RunStart},
            *window);
    }

    // As the start-up runs it.
    std::optional<RunOutcome> run()
    {
        // The order matters: the sequence is prepared and the window shown, then the wizard's
        // answer is queued before window->run, which blocks until the run is over. tidyUp follows
        // whether the run finished or was left, and an empty result means it was left.
        sequence->prepareForTest(0);
        window->show();
        answerWizard(false);
        std::optional<RunOutcome> outcome = window->run(*sequence);
        sequence->tidyUp();
        return outcome;
    }

    // Members are destroyed in reverse order, so the sequence goes before the window it refers to,
    // and both go before the bench and the folder. Keep this order when adding members.
    testing_support::TempFolder folder;
    BurstwiseBench b;
    std::unique_ptr<frmDoTest> window;
    std::unique_ptr<TestSequence> sequence;
    // The save dialog's answer; empty stands for Cancel.
    std::optional<std::filesystem::path> saveAs;
    std::function<void()> onSaveDialog;
    std::filesystem::path dataFolder() const { return folder.path() / "data"; }

    // The paths the window proposed, one entry for each time its save dialog was asked for, in
    // order.
    std::vector<std::filesystem::path> presets;
    std::vector<std::filesystem::path> printProposals;
    int certificatesPrinted = 0;
};

TEST_F(TestWindow, RunsShowsTheVerdictSavesAndPrints)
{
    // Empty before the run, never a busy animation (a range of 0 to 0).
    EXPECT_EQ(window->prgMeasurement()->value(), 0);
    EXPECT_GT(window->prgMeasurement()->maximum(), 0);
    window->setProgressMaximum(0);  // a run with no band chosen
    EXPECT_GT(window->prgMeasurement()->maximum(), 0);
    EXPECT_FALSE(window->cmdSaveResults()->isEnabled());
    EXPECT_FALSE(window->cmdPrintCertificate()->isEnabled());
    // The window is not shown yet, so isVisible() would be false for any label. isHidden() reads
    // the label's own state.
    EXPECT_TRUE(window->lblRunEnd()->isHidden());
    ASSERT_EQ(run(), RunOutcome::Finished);
    EXPECT_EQ(window->lblPassFail()->text(), "Pass");
    EXPECT_TRUE(window->lblPassFail()->isVisible());
    // 72 rows: five groups of fourteen results, and two rows besides. The same 70 results are
    // counted again on the printed pages below.
    EXPECT_EQ(window->grdResults()->rowCount(), 2 + 5 * 14);
    EXPECT_EQ(window->grdResults()->item(0, kVerdictColumn)->text(), "Pass");
    EXPECT_TRUE(window->grdResults()->item(0, kVerdictColumn)->font().bold());
    // Full at "Test Complete", as the whole run's steps were done.
    EXPECT_EQ(window->prgMeasurement()->maximum(), 115);
    // The maximum of 0 set before the run has been replaced by the run's own step count, the 115
    // that the options dialog gives for the defaults.
    EXPECT_EQ(window->prgMeasurement()->value(), 115);
    EXPECT_EQ(window->lblTestStatus()->text(), "Test Complete");
    EXPECT_TRUE(window->cmdSaveResults()->isEnabled());
    // Under the verdict, in words, to be copied from; this window keeps no records.
    EXPECT_TRUE(window->lblRunEnd()->isVisible());
    EXPECT_TRUE(window->lblRunEnd()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(window->lblRunEnd()->wordWrap());  // a long path wraps rather than widen the window
    EXPECT_EQ(window->lblRunEnd()->text(),
              "8PSK source verification of US44010123: PASS. The results have not been saved. No record was kept.");

    saveAs = folder.path() / "US44010123.csv";
    window->cmdSaveResults()->click();
    // Proposed in the data folder, made for it, under the serial number and the run's date.
    EXPECT_EQ(presets, std::vector<std::filesystem::path>{dataFolder() / "US44010123-2026-12-14.csv"});
    EXPECT_TRUE(std::filesystem::is_directory(dataFolder()));
    EXPECT_EQ(window->lblRunEnd()->text().toStdString(),
              "8PSK source verification of US44010123: PASS. Report: " + saveAs->string() + ". No record was kept.");
    std::string saved;
    ASSERT_TRUE(platform::ReadWholeFile(*saveAs, &saved));
    EXPECT_EQ(saved, sequence->grid().savedText());

    // Cancel writes nothing.
    std::filesystem::remove(*saveAs);
    saveAs.reset();
    window->cmdSaveResults()->click();
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "US44010123.csv"));

    // Every row goes on paper, not only those in view, page after page under the grid's headings.
    window->cmdPrintResults()->click();
    EXPECT_EQ(printProposals, std::vector<std::filesystem::path>{dataFolder() / "US44010123-2026-12-14.pdf"});
    const std::string printed =
        testing_support::CommandOutput("pdftotext -layout '" + (folder.path() / "results.pdf").string() + "' - 2>/dev/null");
    // pdftotext ends each page with a form feed, which leaves an empty piece after the last page;
    // the loop skips it. If the tool gave no text, the page count below would stop the test.
    const std::vector<std::string> pages = platform::split(printed, '\f');
    ASSERT_GE(pages.size(), 2u) << printed;
    for (const std::string& page : pages) {
        if (platform::trim(page).empty())
            continue;
        EXPECT_EQ(platform::trim(page).rfind("Frequency", 0), 0u) << page;
    }
    // A result row: a band's frequency, its source, its test, and its verdict at the end.
    std::size_t resultRows = 0;
    for (const std::string& line : platform::splitLines(printed)) {
        const std::string row = platform::trim(line);
        const std::string first = row.substr(0, row.find(' '));
        // A row starting "1959000000" and ending in "Pass" would count, while a heading starting
        // "Frequency" fails as a number. The size check keeps the start position size() - 4 from
        // wrapping below zero on a short line.
        resultRows += first.size() >= 9 && platform::parseInteger(first) && row.size() > 4 &&
                      row.compare(row.size() - 4, 4, "Pass") == 0;
    }
    EXPECT_EQ(resultRows, 70u) << printed;
    ASSERT_TRUE(window->cmdPrintCertificate()->isEnabled());
    window->cmdPrintCertificate()->click();
    EXPECT_EQ(certificatesPrinted, 1);
    // No message was shown in the whole test: saving, cancelling and printing all pass without
    // one.
    EXPECT_TRUE(b.t.prompter.shown().empty()) << b.t.prompter.lastText();
    EXPECT_TRUE(b.t.rejected().empty());
}

TEST_F(TestWindow, SavingIntoAFolderThatCannotBeWrittenSaysSoAndKeepsTheGrid)
{
    ASSERT_EQ(run(), RunOutcome::Finished);
    const std::string before = sequence->grid().savedText();
    // The parent folder does not exist, so the file can't be created there. The user must get one
    // message naming the path, and the results must stay in the grid for another try.
    saveAs = folder.path() / "no such folder" / "results.csv";
    window->cmdSaveResults()->click();
    ASSERT_EQ(b.t.prompter.shown().size(), 1u);
    EXPECT_NE(b.t.prompter.lastText().find(saveAs->string()), std::string::npos) << b.t.prompter.lastText();
    EXPECT_EQ(sequence->grid().savedText(), before);
    EXPECT_EQ(window->grdResults()->rowCount(), 2 + 5 * 14);
}

struct LeavingPoint {
    const char* name;
    const char* command;  // the last command the test set was sent when the user leaves
    bool closeBox;        // the window's close box (Quit) instead of E&xit
};

// WithParamInterface is used because TestWindow already derives from testing::Test; TestWithParam
// would bring in a second Test base.
class TestWindowLeft : public TestWindow, public testing::WithParamInterface<LeavingPoint> {
public:
    TestWindowLeft() : TestWindow(offReference()) {}

    // Static because it is called to build the argument for the base constructor, before this
    // object exists. Only the delay contents differ from the standard test set.
    static sim::T530Config offReference()
    {
        sim::T530Config config = testing_support::burstwiseTestSet();
        config.bbgenDelays = sim::BbgenDelayContents::OffReference;
        return config;
    }
};

TEST_P(TestWindowLeft, AsksThenEndsTheRunAtItsNextWaitAndRestoresTheCorrections)
{
    bool left = false;
    // The hook runs inside the program's own waits, so the user's leaving comes in the middle of a
    // run, at the first wait where the last command written to the test set is the row's.
    b.t.clock.onPump([&] {
        const std::vector<std::string> writes = b.t.writes(testing_support::kTestSetAddress);
        if (left || writes.empty() || writes.back() != GetParam().command)
            return;
        // Set before the click, so that a wait pumped while the click is being handled does not
        // leave a second time and ask again.
        left = true;
        if (GetParam().closeBox)
            window->close();
        else
            window->cmdExit()->click();
    });
    EXPECT_EQ(run(), std::nullopt);
    EXPECT_TRUE(left);
    // Asked once, through the prompter, and confirmed (its first button).
    ASSERT_EQ(b.t.prompter.shown().size(), 1u);
    EXPECT_EQ(b.t.prompter.lastText(), frmDoTest::kEndRunQuestion);
    EXPECT_EQ(b.t.prompter.shown().front().prompt.buttons, platform::Buttons::YesNo);
    EXPECT_EQ(b.t.clock.endRequested(), 0);
    // No verdict for a run that did not finish; the program ends with the window.
    EXPECT_FALSE(window->lblPassFail()->isVisible());
    EXPECT_TRUE(window->lblRunEnd()->isHidden());
    EXPECT_FALSE(window->cmdSaveResults()->isEnabled());
    // Asked after run() has returned, so tidyUp is already done. The answer "1" means the
    // corrections are on again, though the run never reached its end.
    EXPECT_EQ(b.t.ask(testing_support::kTestSetAddress, "SYSTem:CORRection:STATe?"), "1");
    EXPECT_TRUE(b.t.rejected().empty());
}

// Three places where the run waits, each left both by the Exit button and by the close box.
INSTANTIATE_TEST_SUITE_P(Points, TestWindowLeft,
                         testing::Values(LeavingPoint{"ExitInAMeasurementPoll", "INIT:DONE?", false},
                                         LeavingPoint{"QuitInAMeasurementPoll", "INIT:DONE?", true},
                                         LeavingPoint{"ExitInTheThresholdSearch", "PL13:STATes:RFS1:LEVel:NORMal:ATTenuation?", false},
                                         LeavingPoint{"QuitInTheThresholdSearch", "PL13:STATes:RFS1:LEVel:NORMal:ATTenuation?", true},
                                         LeavingPoint{"ExitInTheStoreWait", "SYSTem:SYNC?", false},
                                         LeavingPoint{"QuitInTheStoreWait", "SYSTem:SYNC?", true}),
                         testing_support::CaseName());

TEST_F(TestWindow, LeavingWhileTheSaveDialogIsOpenClosesAfterIt)
{
    ASSERT_EQ(run(), RunOutcome::Finished);
    for (bool closeBox : {false, true}) {
        // The first pass closes the window, so it has to be shown again for the second.
        window->show();
        saveAs = folder.path() / "saved.csv";
        // Replaced on each pass, since it refers to that pass's closeBox.
        onSaveDialog = [&] {
            if (closeBox)
                window->close();
            else
                window->cmdExit()->click();
            EXPECT_TRUE(window->isVisible());  // not under the handler that is running
        };
        window->cmdSaveResults()->click();
        // The closing was put off until the save handler returned, and the save asked for was
        // still carried out.
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(std::filesystem::exists(*saveAs));
    }
}

}  // namespace
