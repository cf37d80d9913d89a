/*
 * Queues the steps that take an engineer through Burstwise and tells which controls end it.
 * Queuing presses nothing: each step carries a condition that is polled at idle points and an
 * action that runs once it holds.
 */
#include "burstwise_day.h"

#include "burstwise/ui/dlg_confirm_wizard.h"
#include "burstwise/ui/frm_do_test.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace journey {
namespace {

// Both condition and action look the wizard up afresh, since the action runs later from the event
// queue. Null covers no modal window, another kind of window and another title.
burstwise::dlgConfirmWizard* wizardAt(const char* title)
{
    auto* wizard = qobject_cast<burstwise::dlgConfirmWizard*>(QApplication::activeModalWidget());
    return wizard != nullptr && wizard->lblTitle()->text().startsWith(title) ? wizard : nullptr;
}

}  // namespace

void ScriptTheVerification(Engineer& e, BurstwiseOnBench& burstwise)
{
    // The lambdas outlive the loop, so they copy the pointer, which stays valid because it points
    // at a string literal.
    for (const char* step : {"Step 1", "Step 2", "Step 3"})
        e.then(std::string("the wizard's ") + step + ": press its button", [step] { return wizardAt(step) != nullptr; },
               [step] { wizardAt(step)->btnNext()->click(); });
    e.then("read the verdict and press E&xit",
           [&burstwise] {
               // An enabled cmdSaveResults serves as the sign that the verdict can be read.
               burstwise::frmDoTest* window = burstwise.program().window();
               return window != nullptr && window->isVisible() && window->cmdSaveResults()->isEnabled() &&
                      QApplication::activeModalWidget() == nullptr;
           },
           [&burstwise] {
               burstwise::frmDoTest* window = burstwise.program().window();
               EXPECT_EQ(window->findChild<QLabel*>("lblPassFail")->text(), "Pass");
               window->cmdExit()->click();
           });
}

bool EndsBurstwise(const Control& control)
{
    const bool testWindow = control.name.find("frmDoTest") != std::string::npos;
    const bool wizard = control.name.find("dlgConfirmWizard") != std::string::npos;
    return (testWindow && (control.name.ends_with("button E&xit") || control.name.ends_with("close box"))) ||
           (wizard && (control.name.ends_with("button Cancel") || control.name.ends_with("close box")));
}

}  // namespace journey
