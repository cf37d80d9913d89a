/*
 * Runs two long queries on the test set in turn, the loopback switch test and then the self
 * calibration, and judges each by its reply. The user has to agree first, and the results window
 * shows the step in progress. The second step runs only if the first passed. A failure is told to
 * the user and then thrown as platform::ProgramEnd, so it reaches neither the success message nor
 * the hiding of the window.
 */
#include "sourcecal/rfio_self_test.h"

#include "platform/program_end.h"
#include "platform/text.h"

namespace sourcecal {
namespace {

using instrument::kSignalGenerator;
using instrument::kTestSet;

}  // namespace

RfioSelfTest::RfioSelfTest(instrument::clsGPIB& gpib, platform::Prompter& prompter, platform::Clock& clock,
                           RunWindow& results)
    : gpib_(gpib), prompter_(prompter), clock_(clock), results_(results)
{
}

bool RfioSelfTest::passed(const std::string& reply)
{
    // A reply that does not start with a number is no pass: it fails, never counts as 0.
    const std::optional<double> code = platform::leadingDecimal(reply);
    // Zero is the pass code: "0" passes, while "1" and an empty reply fail.
    return code && *code == 0;
}

void RfioSelfTest::Run(SelfTestStart start, bool conditionMet, const std::function<void()>& hideCaller)
{
    // The generator's output goes off before the first return, so this happens even when no test
    // follows.
    gpib_.cmd(kSignalGenerator, "outp:stat off");
    // conditionMet counts for the automatic start only; a start from the login window ignores it.
    if (start == SelfTestStart::Automatic && !conditionMet)
        return;
    const platform::Answer answer = prompter_.ask(
        {"Notification", "Going to Perform the RFIO Self Test\r\n           Press CANCEL to STOP", platform::Buttons::OkCancel});
    if (answer == platform::Answer::Ok) {
        // The caller is hidden only after OK, so Cancel leaves its window in place. An empty
        // std::function would throw when called, hence the test.
        if (hideCaller)
            hideCaller();
        results_.setCaption("RFIO Self Test");
        results_.setAbortVisible(false);
        results_.showWindow();
        results_.showReport("Checking Loopback Switches, Please Wait...");
        clock_.pumpEvents();
        if (!passed(gpib_.LongQuery(kTestSet, "*tst?", kLimitMs, clock_, "The test set is testing its loopback switches"))) {
            const std::string text = "RFIO Loopback Switch Test was UN-Successful,ending program.";
            prompter_.tell({}, text);
            throw platform::ProgramEnd(text);
        }
        results_.showReport(start == SelfTestStart::Automatic ? "Performing RFIO Self Cal" : "Performing RFIO SelfTest Cal");
        clock_.pumpEvents();
        if (!passed(gpib_.LongQuery(kTestSet, "pl13:inst:selftest:cal1?", kLimitMs, clock_,
                                     "The test set is running its RFIO self calibration"))) {
            const std::string text = "RFIO Self Cal was UN-Successful,ending program.";
            prompter_.tell({}, text);
            throw platform::ProgramEnd(text);
        }
        prompter_.tell({}, "RFIO Self Cal was Successful.");
    }
    // Reached after a Cancel as well, when this method has not shown the window.
    results_.hideWindow();
}

}  // namespace sourcecal
