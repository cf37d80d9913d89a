/*
 * Scripts a whole day at the bench: calibrate and store, verify, check the power meter, run Option
 * 003, run Burstwise, quit. The functions only append steps to the engineer's list; the windows
 * are driven later, when the engineer works through it. Each part starts from the waiting selector
 * and brings the program back to it, so the parts chain in sequence. Conditions find windows anew
 * each time instead of keeping pointers. The file also renders the simulated bench's state as text
 * and recognises the controls that end Linkwright.
 */
#include "linkwright_day.h"

#include "platform/text.h"
#include "burstwise_day.h"
#include "option003/ui/frm_run.h"
#include "powermeter/ui/frm_pwr_mtr_run.h"
#include "powermeter/ui/frm_setup.h"
#include "shell/ui/frm_choices.h"
#include "sim/signal_generator.h"
#include "shell/ui/uc_status_label.h"
#include "sourcecal/ui/frm_cal_setup.h"
#include "sourcecal/ui/frm_control_panel.h"
#include "sourcecal/ui/frm_results.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace journey {
namespace {

using platform::Answer;
using shell::ChoiceBox;

std::string text(const QLabel* label)
{
    return label->text().toStdString();
}

std::string text(const QPlainTextEdit* box)
{
    return box->toPlainText().toStdString();
}

// The common starting condition of every part. The modal test matters because a visible selector
// with an enabled button may still lie behind a dialog that has to be dealt with first.
bool selectorWaiting(LinkwrightOnBench& lw)
{
    return lw.selector().isVisible() && lw.selector().cmdBegin()->isEnabled() && QApplication::activeModalWidget() == nullptr;
}

// With no modal window the cast receives null and gives null, so the answer is simply false.
template <typename Window>
bool modalUp()
{
    return qobject_cast<Window*>(QApplication::activeModalWidget()) != nullptr;
}

// Gives the panel only when it can be used, so a caller may test the result as a condition and
// then call it again to reach the buttons.
sourcecal::frmControlPanel* panelWaiting()
{
    sourcecal::frmControlPanel* panel = OnScreen<sourcecal::frmControlPanel>();
    return panel != nullptr && panel->cmdCal()->isEnabled() && QApplication::activeModalWidget() == nullptr ? panel
                                                                                                            : nullptr;
}

// Opens the control panel from the selector, as the engineer does for a calibration or a check.
void openThePanel(Engineer& e, LinkwrightOnBench& lw)
{
    e.then("tick Run Source Cal", [&lw] { return selectorWaiting(lw); },
           [&lw] { lw.selector().box(ChoiceBox::SrcCal)->click(); });
    e.then("press Begin Testing", [&lw] { return selectorWaiting(lw); }, [&lw] { lw.selector().cmdBegin()->click(); });
    e.check("the control panel is up, RF Source 1 at RF IN/OUT chosen", [&lw] {
        EXPECT_FALSE(lw.selector().isVisible());
    });
}

// Shared by calibration and verification. The action repeats the cast without a null test, relying
// on the condition having just held for the same modal window.
void confirmTheCabling(Engineer& e)
{
    e.then("confirm the cabling", [] { return modalUp<sourcecal::frmCalSetup>(); }, [] {
        auto* cabling = qobject_cast<sourcecal::frmCalSetup*>(QApplication::activeModalWidget());
        EXPECT_EQ(cabling->windowTitle(), "Setup Instructions");
        cabling->cmdOK()->click();
    });
}

void calibrateAndStore(Engineer& e, LinkwrightOnBench& lw)
{
    openThePanel(e, lw);
    e.then("press Calibrate", [] { return panelWaiting() != nullptr; }, [] {
        sourcecal::frmControlPanel* panel = panelWaiting();
        EXPECT_EQ(panel->windowTitle(), "RF Source Calibration");
        EXPECT_TRUE(panel->optSources(0)->isChecked());
        EXPECT_TRUE(panel->optPort(0)->isChecked());
        panel->cmdCal()->click();
    });
    confirmTheCabling(e);
    // The engineer compares this with the prompt's title, a colon, a space and its text, so the
    // wording must match exactly. On a mismatch a failure is recorded, yet the answer given here
    // is still used.
    e.answer("Question: Do you want to permanently store the new Cal Factors?", Answer::Yes, [] {
        // The check's verdict is in front of the engineer when the question comes.
        auto* results = OnScreen<sourcecal::frmResults>();
        // ASSERT_NE returns from this lambda only. The answer was handed to the prompter before
        // the look began, so the script carries on even when the window is absent.
        ASSERT_NE(results, nullptr);
        EXPECT_EQ(results->windowTitle(), "Checking the Cal Factors with the power meter");
        const std::string end = text(results->lblRunEnd());
        // rfind with position 0 can match only at the start, which makes it a prefix test: 0 means
        // the text begins this way, npos that it does not. The checks below use the same form.
        EXPECT_EQ(end.rfind("Calibration of RF Source 1, RF IN/OUT: PASS. The check after the new factors measured 28 "
                            "points",
                            0),
                  0u)
            << end;
        EXPECT_NE(end.find("Record: user/data/Calibration records/US44010123/"), std::string::npos) << end;
    });
    e.answer("Notification: Calibration factors are now stored.", Answer::Ok);
    // A check's condition is always true, so it runs after the next idle point without waiting for
    // the selector. The selector must therefore be back by then, or the first expectation fails.
    e.check("the selector says how the calibration ended", [&lw] {
        EXPECT_TRUE(lw.selector().isVisible());
        const std::string ends = text(lw.selector().txtRunEnds());
        EXPECT_EQ(ends.rfind("Calibration of RF Source 1, RF IN/OUT: PASS.", 0), 0u) << ends;
        EXPECT_NE(ends.find("The new factors are stored in the test set."), std::string::npos) << ends;
        EXPECT_EQ(text(lw.selector().statusLabel()->lblStatus()), "Ready");
    });
}

// No answer step stands here, in contrast to the calibration: a question asked during the
// verification would be recorded as a failure and given its last button.
void verify(Engineer& e, LinkwrightOnBench& lw)
{
    openThePanel(e, lw);
    e.then("press Verification", [] { return panelWaiting() != nullptr; }, [] { panelWaiting()->cmdVerify()->click(); });
    confirmTheCabling(e);
    e.check("the selector says how the verification ended and where its report went", [&lw] {
        EXPECT_TRUE(lw.selector().isVisible());
        const std::string ends = text(lw.selector().txtRunEnds());
        EXPECT_EQ(ends.rfind("Verification of RF Source 1, RF IN/OUT: PASS. 28 points measured; the largest error ", 0),
                  0u)
            << ends;
        EXPECT_NE(ends.find("Report: user/data/US44010123.txt. Record: user/data/Calibration records/US44010123/"),
                  std::string::npos)
            << ends;
    });
}

// Holds both before a run and after it, whenever cmd(0) is enabled and no dialog is in front.
// Callers tell the two moments apart by the position of their step in the script.
powermeter::frmPwrMtrRun* powerMeterWindowWaiting()
{
    powermeter::frmPwrMtrRun* window = OnScreen<powermeter::frmPwrMtrRun>();
    return window != nullptr && window->cmd(0)->isEnabled() && QApplication::activeModalWidget() == nullptr ? window
                                                                                                            : nullptr;
}

void verifyThePowerMeter(Engineer& e, LinkwrightOnBench& lw)
{
    e.then("tick Run Power Meter Verification", [&lw] { return selectorWaiting(lw); },
           [&lw] { lw.selector().box(ChoiceBox::PwrMeterVerify)->click(); });
    e.then("press Begin Testing", [&lw] { return selectorWaiting(lw); }, [&lw] { lw.selector().cmdBegin()->click(); });
    e.then("press Run Test", [] { return powerMeterWindowWaiting() != nullptr; },
           [] { powerMeterWindowWaiting()->cmd(0)->click(); });
    e.then("set up the splitter and press Cont", [] { return modalUp<powermeter::frmSetup>(); },
           [] { qobject_cast<powermeter::frmSetup*>(QApplication::activeModalWidget())->cmdCont()->click(); });
    // Reached only after Cont has been pressed, so the same condition as for Run Test now means
    // the run is over; the status text confirms it.
    e.then("read the verdict and leave by E&xit", [] { return powerMeterWindowWaiting() != nullptr; }, [] {
        powermeter::frmPwrMtrRun* window = powerMeterWindowWaiting();
        const std::string status = text(window->statusLabel()->lblStatus());
        EXPECT_EQ(status.rfind("Done with test.", 0), 0u) << status;
        EXPECT_NE(status.find("PASS"), std::string::npos) << status;
        window->mnuExit()->trigger();
    });
    e.check("the selector says how the power meter verification ended", [&lw] {
        EXPECT_TRUE(lw.selector().isVisible());
        const std::string ends = text(lw.selector().txtRunEnds());
        EXPECT_NE(ends.find("PASS"), std::string::npos) << ends;
    });
}

option003::frmRun* option003WindowWaiting()
{
    option003::frmRun* window = OnScreen<option003::frmRun>();
    return window != nullptr && window->cmd1(0)->isEnabled() && QApplication::activeModalWidget() == nullptr ? window
                                                                                                           : nullptr;
}

// The run involves three questions: a switch of application, the sensor connection, and the switch
// back. They must be asked in this order, since each answer step matches only the next question.
void verifyOption003(Engineer& e, LinkwrightOnBench& lw)
{
    e.then("tick Run LSS Source Verification", [&lw] { return selectorWaiting(lw); },
           [&lw] { lw.selector().box(ChoiceBox::Option003Test)->click(); });
    e.then("press Begin Testing", [&lw] { return selectorWaiting(lw); }, [&lw] { lw.selector().cmdBegin()->click(); });
    e.answer("Notification: The Test Set needs to have the test application set to CDMA/2000.\n\n   Is it ok to SWITCH now?",
             Answer::Yes);
    e.then("press Run Test with every test chosen", [] { return option003WindowWaiting() != nullptr; }, [] {
        option003::frmRun* window = option003WindowWaiting();
        // The script selects nothing itself, so this checks that the window opens with all ten
        // tests already selected.
        EXPECT_EQ(window->lstTests()->selectedItems().size(), 10);
        window->cmd1(0)->click();
    });
    e.answer("Instructions: Zero and calibrate the power sensor and connect\nsensor A to the RF IN/OUT port of the Test Set.",
             Answer::Ok);
    e.answer("Notification: The run has left the test set in the WCDMA Mobile Test application; it ran the GSM/GPRS "
             "Mobile Test application when Option 003 began.\n\nSwitch it back now? The test set restarts, which "
             "takes about 3 minutes.",
             Answer::Yes);
    e.then("read the verdict and leave by E&xit", [] { return option003WindowWaiting() != nullptr; }, [] {
        option003::frmRun* window = option003WindowWaiting();
        const std::string status = text(window->statusLabel()->lblStatus());
        EXPECT_EQ(status.rfind("Done with test.", 0), 0u) << status;
        EXPECT_NE(status.find("PASS"), std::string::npos) << status;
        EXPECT_NE(window->txtResult()->toPlainText().toStdString().find(" measurements made, 0 failures."),
                  std::string::npos);
        window->mnuExit()->trigger();
    });
    e.check("the selector says how the Option 003 verification ended, in GSM/GPRS again", [&lw] {
        EXPECT_TRUE(lw.selector().isVisible());
        const std::string ends = text(lw.selector().txtRunEnds());
        EXPECT_NE(ends.find("PASS"), std::string::npos) << ends;
        // Shows that the Yes to switching back took effect, as the selector names the application
        // now active.
        EXPECT_NE(text(lw.selector().lblInstInfo()).find("Active Application:  K3107"), std::string::npos);
    });
}

// Burstwise, which the selector starts as a program of its own, runs on the same PC: the test set as
// the day left it, its state stored where both programs keep it.
void verifyThe8pskSource(Engineer& e, LinkwrightOnBench& lw)
{
    e.then("tick Run EGPRS Source Verification", [&lw] { return selectorWaiting(lw); },
           [&lw] { lw.selector().box(ChoiceBox::EdgeTest)->click(); });
    e.then("press Begin Testing", [&lw] { return selectorWaiting(lw); }, [&lw] { lw.selector().cmdBegin()->click(); });
    // The look runs while Linkwright's question is still being answered, so the whole Burstwise
    // session below finishes before Linkwright continues.
    e.answer("Linkwright: Click OK if finished with Burstwise", Answer::Ok, [&e, &lw] {
        // Burstwise's event loops would also fire this engineer's timer, counting idle ticks
        // towards being stuck or starting the next step. Declared first, it is destroyed last, so
        // the timer restarts only once Burstwise is gone.
        const Engineer::Away inBurstwise(e);
        BurstwiseOnBench burstwise(lw.programFolder());
        // Declared after burstwise so that it is destroyed before it: its destructor clears the
        // callbacks it set on that clock and prompter.
        Engineer engineer(burstwise.clock, burstwise.prompter);
        // The steps go to the inner engineer. Appending to e here could reallocate the list that
        // holds the step now running.
        ScriptTheVerification(engineer, burstwise);
        EXPECT_EQ(burstwise.run(engineer), 0);
        EXPECT_TRUE(engineer.scriptDone()) << "Burstwise stopped at \"" << engineer.currentStep() << "\"";
        EXPECT_TRUE(engineer.failures().empty()) << testing::PrintToString(engineer.failures());
        EXPECT_TRUE(burstwise.prompter.shown().empty());
    });
}

void quit(Engineer& e, LinkwrightOnBench& lw)
{
    e.then("press Quit", [&lw] { return selectorWaiting(lw); }, [&lw] {
        // Cleared just before the click, so the transcript afterwards holds only what quitting put
        // on the bus.
        lw.bench().transcript().clear();
        lw.selector().findChild<QPushButton*>("cmdQuitChoices")->click();
    });
}

}  // namespace

// Turns the state into plain lines, so that two moments can be compared as strings and a
// difference is readable. It reads the simulation's objects directly and sends nothing over the
// bus.
std::string TheBenchAsItIs(LinkwrightOnBench& lw)
{
    const sim::SignalModel& model = lw.bench().signalModel();
    const sim::LoopbackLatches& latches = model.loopbackLatches();
    // The latches are written as adjacent numbers in the order source 1, source 2, loopback:
    // values 1, 0 and 1 read 101.
    std::string text = "application " + lw.testSet().activeTestApplication().model + "\n" +
                       "user correction " + (lw.testSet().userCorrection() ? "on" : "off") + "\n" + "routing " +
                       (model.routing() == sim::TestSetPort::RfOutOnly ? "RF OUT ONLY" : "RF IN/OUT") + "\n" +
                       "loopback latches " + std::to_string(latches.source1Path) + std::to_string(latches.source2Path) +
                       std::to_string(latches.loopback) + "\n";
    // The frequency is held in Hz and shown in MHz: 1900000000 / 1e6 gives 1900, printed with
    // three decimals.
    for (int number : {1, 2}) {
        const sim::TestSetSource& source = model.source(number);
        text += "RF Source " + std::to_string(number) + (source.on ? " on" : " off") + ", correction " +
                (source.levelCorrection ? "on" : "off") + ", IQ " + (source.iqModulation ? "on" : "off") + ", " +
                platform::formatFixed(source.levelDbm, 2) + " dBm at " + platform::formatFixed(source.frequencyHz / 1e6, 3) +
                " MHz\n";
    }
    // Needs a signal generator at this address: the result of find is dereferenced untested, and
    // the reference cast throws std::bad_cast for a device of another type.
    const auto& generator = dynamic_cast<const sim::SignalGenerator&>(*lw.bench().find("GPIB0::19::INSTR"));
    text += std::string("generator output ") + (generator.outputOn() ? "on" : "off") + "\n";
    return text;
}

// The form's name is required as well as the ending, because other windows have a close box or an
// exit of their own that only leads back to the selector.
bool EndsLinkwright(const Control& control)
{
    return control.name.find("frmChoices") != std::string::npos &&
           (control.name.ends_with("button Quit") || control.name.ends_with("menu &File > E&xit") ||
            control.name.ends_with("close box"));
}

// The order carries meaning: Burstwise meets the test set as Option 003 left it, and quitting
// comes last because the other parts need the selector. The steps hold lw by reference, so it must
// outlive the engineer's work.
void ScriptTheDay(Engineer& e, LinkwrightOnBench& lw)
{
    calibrateAndStore(e, lw);
    verify(e, lw);
    verifyThePowerMeter(e, lw);
    verifyOption003(e, lw);
    verifyThe8pskSource(e, lw);
    quit(e, lw);
}

}  // namespace journey
