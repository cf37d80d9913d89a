/*
 * Drives the selected tests of a run in one or more passes and turns their results into report
 * lines, run records and window status. RunTest checks the instruments and the active application,
 * then RunTests opens the records, loops through runPass and finally offers to switch the
 * application back. The tests reach the runner through callbacks it places in the shared context,
 * and each reported result is a point where a pause holds or an abort takes effect. An abort or an
 * abandoned restart travels up as an exception to runPasses, which closes the pass record. Flags
 * such as switchedAway_, switchBackDue_ and restartLeft_ carry what is known of the test set
 * between these steps.
 */
#include "option003/opt003_runner.h"

#include "option003/demod_estimated_rho.h"
#include "option003/demod_format_factor.h"
#include "option003/demod_power_accuracy.h"
#include "option003/detector_power.h"
#include "option003/download_ddc.h"
#include "option003/loopback_level.h"
#include "option003/opt003_cals.h"
#include "option003/path_loss.h"
#include "option003/waveform_quality.h"
#include "option003/waveform_quality_wcdma.h"
#include "instrument/ta_models.h"
#include "platform/locale_info.h"
#include "platform/program_end.h"
#include "platform/scoped_flag.h"
#include "platform/text.h"
#include "results/record_files.h"
#include "results/report_columns.h"
#include "results/run_recording.h"
#include "shell/run_instruments.h"
#include "shell/status_states.h"
#include "shell/ta_switch.h"

#include <algorithm>
#include <cstdio>

namespace option003 {
namespace {

using instrument::kPowerMeter;
using instrument::kTestSet;

// How often a held run looks again at the pause and abort flags.
constexpr std::int64_t kPauseCheckMs = 100;
constexpr std::int64_t kBetweenPassesMs = 2000;
constexpr const char* kNotification = "Notification";
constexpr const char* kApplicationNeeded = "The Test Set needs to have the test application set to CDMA/2000.";
constexpr const char* kCdmaModel = "K3103B";

// Gives a zero-padded 24-hour time: 9 h 5 min 7 s becomes "09:05:07", eight characters and the
// terminator, well within the buffer.
std::string timeText(const std::tm& local)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace

// The test at index 0 does not pull path loss in: selecting only index 7 yields 1 and 7, while
// selecting only index 0 leaves index 1 as it was. A path loss the user selected alone stays
// selected.
TestSelection ApplySelectionRule(TestSelection selection)
{
    for (std::size_t i = kPathLossTest + 1; i < selection.size(); ++i)
        selection[kPathLossTest] = selection[kPathLossTest] || selection[i];
    return selection;
}

// The parameter is moved from first, so the other initializers read the member services_. This
// relies on services_ being declared before context_ and tally_ in the class.
Opt003Runner::Opt003Runner(Opt003RunnerServices services, Opt003RunView& view, Opt003Controls& controls)
    : services_(std::move(services)),
      context_(services_.context),
      view_(view),
      controls_(controls),
      tally_(results::RunKind::Option003, services_.flags.RunEnds)
{
    // These callbacks capture this and are stored in a context the runner does not own, so they
    // must not be called once the runner is gone.
    context_.postResult = [this] { refreshAfterResult(); };
    context_.repaint = [this] { showLastResultLines(); };
    context_.switchApplication = [this](const std::string& model) { return switchApplication(model); };
    context_.restartWait = [this](std::int64_t ms, const std::string& purpose) {
        // Capturing purpose by reference is enough, because waitForTestSet calls the lambda before
        // it returns.
        waitForTestSet(purpose, [this, ms, &purpose] { context_.gpib.WaitForRestart(kTestSet, ms, purpose); });
    };
}

bool Opt003Runner::yes(const std::string& text)
{
    // Every answer other than Yes counts as no.
    return context_.prompter.ask({kNotification, text, platform::Buttons::YesNo}) == platform::Answer::Yes;
}

void Opt003Runner::endProgram(const std::string& why)
{
    throw platform::ProgramEnd(why, 0);
}

void Opt003Runner::OpenWindow()
{
    view_.setStatus(shell::kStatusRunning);
    if (!checkInstruments())
        return;  // the window closes
    // Cleared only after the check has succeeded, since the check waits out a restart left under
    // way. If it fails, the test set still counts as restarting.
    restartLeft_ = false;
    switchBackDue_ = false;
    services_.flags.AbortRequested = false;
    // What the window found is what it offers back when it leaves the test set in another application.
    foundModel_ = activeModel();
    // The answer only has to contain the name, so quotes or other text around it do not matter.
    if (context_.tsQuery("syst:appl?").find("CDMA 2000") == std::string::npos) {
        // The window closed meanwhile: no restart begun for a window that is gone.
        if (services_.flags.AbortRequested)
            return;
        // A declined switch with a declined quit falls through to the option check below; only
        // leaving the restart ends the opening early.
        try {
            offerCdmaApplication("   Is it ok to SWITCH now?", "Do you want to quit ?");
        } catch (const platform::WaitLeft&) {
            // The window closes, or stays for a Run Test once the test set is back.
            showRestartLeft();
            return;
        }
    }
    // Here a missing option ends the program outright, whereas RunTest asks and lets the user go
    // on.
    if (context_.tsQuery("*opt?").find("003") == std::string::npos) {
        context_.prompter.tell(kNotification, "The Test Set needs to have Option 003 Omniloop installed. Program will end.");
        throw platform::ProgramEnd("Option 003 is not installed");
    }
    view_.setStatus(shell::kStatusPressRunTest);
}

void Opt003Runner::RunTest()
{
    // The run is opened before the checks because the early exits below close it with endRun.
    // RunTests calls startRun again, as it can also be entered directly.
    startRun();
    view_.setStatus(shell::kStatusRunning);
    // The waits before the tests start pump events: a second Run Test from inside them would
    // start a run inside this one.
    view_.running();
    if (!checkInstruments()) {
        // The reason is given to the tally before endRun, which closes the run and shows how it
        // ended.
        tally_.endedShort("ABORTED");
        endRun();
        view_.stopped();
        return;
    }
    // The question is asked only when the option is missing; answering no continues with the run.
    if (context_.tsQuery("*opt?").find("003") == std::string::npos &&
        yes("The Test Set needs to have Option 003 Omniloop installed.\n\nDo you wish to quit?"))
        endProgram("The user chose to quit: Option 003 is not installed");
    // Every test but the WCDMA one would measure nothing it should in another application: the
    // switch is offered as at the opening, and the engineer may still go on as before.
    if (context_.tsQuery("syst:appl?").find("CDMA 2000") == std::string::npos) {
        try {
            offerCdmaApplication("   Is it ok to SWITCH now?", "Do you wish to quit?");
        } catch (const platform::WaitLeft&) {
            showRestartLeft();
            tally_.endedShort("ABORTED");
            endRun();
            view_.stopped();
            return;
        }
    }
    RunTests();
}

// The quit question follows only a declined switch. Declining both returns normally with the
// application unchanged, so callers cannot take CDMA 2000 as active afterwards.
void Opt003Runner::offerCdmaApplication(const std::string& switchQuestion, const std::string& quitQuestion)
{
    if (yes(std::string(kApplicationNeeded) + "\n\n" + switchQuestion)) {
        // Uses switchTo and not switchApplication: no pass is going on, so there is nothing to
        // hold and no switch away by a test to remember. It still marks the switch back as due, so
        // the application found at the opening is offered later.
        if (!switchTo(kCdmaModel))
            throw platform::ProgramEnd("The test application could not be switched to CDMA 2000");
    } else if (yes(quitQuestion)) {
        endProgram("The user chose to quit rather than switch the test application");
    }
}

void Opt003Runner::RunTests()
{
    // PauseClicked reads this flag to tell a pause that must wait for the next result point from a
    // click outside a run.
    const platform::ScopedFlag running(running_);
    startRun();
    view_.setStatus(shell::kStatusRunning);
    view_.running();
    context_.resultHandler.ClearCounts();
    view_.setCounts(0, 0);
    view_.showResult("");
    // A request left from an earlier run would make holdWhilePaused throw at the first result of
    // this one.
    services_.flags.AbortRequested = false;
    controls_.paused = false;
    switchedAway_ = false;
    restartLeft_ = false;
    if (!beginRecords()) {
        view_.setStatus(shell::kStatusStopped);
        tally_.endedShort("ABORTED", results::kStoppedOverAStandard);
        endRun();
        stopTestSettings();
        return;
    }
    // Still empty when the opening ended before asking or got no answer; the application active
    // now then stands for the one found.
    if (foundModel_.empty())
        foundModel_ = activeModel();
    // The INCOMPLETE step does no harm after a pass that already took its verdict, because
    // saveRecord returns at once when no pass is open.
    platform::WithLastStep([this] { runPasses(); }, [this] { saveRecord("INCOMPLETE"); });
    // Comes before endRun, which reads leftIn_ and restartLeft_ as this call leaves them, and
    // before stopTestSettings, whose full redraw then includes the lines added here.
    offerSwitchBack(true);
    endRun();
    stopTestSettings();
}

void Opt003Runner::LeaveWindow()
{
    // When the engineer was already asked after the run, this only clears leftIn_ and returns. The
    // sentence is then empty and the tally, told by endRun, is not told again.
    offerSwitchBack(false);
    const std::string left = applicationLeft();
    if (!left.empty())
        tally_.leftInstrument(left);
}

void Opt003Runner::ReportSaved(const std::filesystem::path& file)
{
    tally_.reportSaved(file);
    showRunEnd();
}

void Opt003Runner::startRun()
{
    tally_.begin();
    view_.showRunEnd(std::nullopt);
}

void Opt003Runner::endRun()
{
    tally_.end(applicationLeft());
    showRunEnd();
}

void Opt003Runner::showRunEnd()
{
    // A caption that names the active application or the restart says already what the run left
    // the test set in.
    view_.showRunEnd(tally_.ended(activeApplication_.empty() && !restartLeft_));
}

std::string Opt003Runner::applicationLeft() const
{
    // A restart under way outranks leftIn_, which may still name the application from before the
    // switch. The purpose lacks its full stop: "The test set is restarting with X" becomes that
    // sentence with one added.
    if (restartLeft_)
        return restartPurpose_ + ".";
    if (leftIn_.empty())
        return {};
    return "The test set was left in the " + instrument::TA_App_Desc(leftIn_) + " application.";
}

void Opt003Runner::runPasses()
{
    try {
        // The loop setting is read after each pass, so switching it off lets the current pass
        // finish. A pass that could not be set up ends the run even while looping.
        for (int pass = 1;; ++pass) {
            runPass(pass);
            if (!controls_.loop || passStopped_)
                break;
            // Reached only between looped passes; it may throw RunAborted although the last pass
            // is complete and its record saved.
            holdWhilePaused();
        }
        // Kept in a member because offerSwitchBack rebuilds the status from it after a switch
        // back.
        ending_ = passStopped_ ? "Test incomplete." : "Done with test.";
        view_.setStatusCaption(endCaption(ending_));
        view_.setStatus(shell::kStatusCaptionRed);
    } catch (const platform::WaitLeft&) {
        // Saved before the summary line, which clears the counts. If the pass already has its
        // verdict, this changes nothing.
        saveRecord("ABORTED");
        controls_.paused = false;
        view_.showPaused(false);
        // The test set is still restarting, so this path writes down the known purpose and does
        // not query the active application as the abort path below does.
        noteRestarting();
        addSummaryLine();
    } catch (const RunAborted&) {
        saveRecord("ABORTED");
        // Also when it came between passes, the pass before it complete.
        tally_.endedShort("ABORTED");
        controls_.paused = false;
        view_.showPaused(false);
        ending_ = "Test stopped.";
        // An aborted pass never reaches the same step at the end of runPass, so the application is
        // noted here.
        if (switchedAway_)
            noteActiveApplication();
        if (activeApplication_.empty()) {
            view_.setStatus(shell::kStatusStopped);
        } else {
            view_.setStatusCaption(endCaption(ending_));
            view_.setStatus(shell::kStatusCaptionRed);
        }
        addSummaryLine();
    }
}

// Builds the lines from the instrument record and the current settings without touching the
// report; runPass adds them after resetting it.
std::vector<std::string> Opt003Runner::ReportHeader() const
{
    const instrument::InstrumentRecord& r = context_.record;
    std::vector<std::string> lines;
    const auto centred = [&lines](const std::string& text) {
        std::vector<std::string> parts = results::CentredLines(text);
        // The first half of a split text ends its entry with a line break, so the saved report
        // shows an empty line between the halves.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            parts[i] += "\r\n";
        lines.insert(lines.end(), parts.begin(), parts.end());
    };
    const auto instrumentLine = [&r](int i) {
        const auto n = static_cast<std::size_t>(i);
        return r.InstrModel[n] + " " + r.InstrType[n] + " Serial Number " + r.InstrSerial[n];
    };
    centred("T530 FIELD UPGRADE VERIFICATION TEST RESULTS");
    centred("T530 " + r.TAModel + " Wireless Communications Test Set");
    centred(instrumentLine(kTestSet));
    centred(instrumentLine(kPowerMeter));
    centred("Current TA Revison for " + r.TAModel + " is " + r.TARevision);
    if (!services_.flags.TestComments.empty())
        lines.insert(lines.end(), {"", "Comments: " + services_.flags.TestComments, ""});
    // Read once, so date and time come from the same moment even around midnight.
    const std::tm now = services_.localTime();
    centred(platform::ShortDate(now, context_.locale) + " at " + timeText(now));
    lines.emplace_back("");
    for (const char* heading : results::kColumnHeadings)
        lines.emplace_back(heading);
    return lines;
}

void Opt003Runner::runPass(int pass)
{
    context_.resultLines.reset();
    // What the report of this pass says of the test application is this pass's own.
    activeApplication_.clear();
    passStopped_ = false;
    if (controls_.loop)
        view_.showLoopPass(pass);
    for (std::string& line : ReportHeader())
        context_.resultLines.add(std::move(line));
    showAll();
    if (runRecord_) {
        // Each pass works on its own copy of the run's instruments and standards, so its start
        // time and points do not leak into the next pass.
        passRecord_ = runRecord_;
        passRecord_->started = results::RecordTimeStamp(services_.localTime());
    }
    passOpen_ = true;
    // Asked in the first pass only, so a looped run does not stop for the same connection each
    // time.
    if (pass == 1 && (controls_.selected[kSlowDetectorTest] || controls_.selected[kFastDetectorTest]))
        context_.prompter.tell("Instructions", "Zero and calibrate the power sensor and connect\n"
                                               "sensor A to the RF IN/OUT port of the Test Set.");
    for (std::size_t test = 0; test < TestNames.size() && !passStopped_; ++test) {
        if (!controls_.selected[test])
            continue;
        // The handler keeps a pointer into passRecord_, set before the application is restored so
        // that a failed switch back is recorded under this test's name. It must be detached before
        // the record is reset.
        if (passRecord_)
            context_.resultHandler.recordInto(&passRecord_->points, TestNames[test],
                                              test == kSlowDetectorTest || test == kFastDetectorTest);
        // A test in the wrong application would measure nothing it should: the pass stops there,
        // incomplete, its failing line in the report and the record.
        passStopped_ = test != kWcdmaTest && !restoreCdmaApplication();
        if (!passStopped_)
            runOne(test);
        context_.resultHandler.recordInto(nullptr, {});
    }
    // Done before the summary, so the line is part of this pass's printed and saved report.
    if (switchedAway_)
        noteActiveApplication();
    // The verdict reads the failure count, so it has to come before addSummaryLine clears the
    // counts.
    saveRecord(passStopped_ ? "INCOMPLETE" : context_.resultHandler.Fail() == 0 ? "PASS" : "FAIL");
    addSummaryLine();
    showLastResultLines();
    if (controls_.printAll)
        view_.printReport();
    context_.clock.pumpEvents();
    // By now the report holds the summary line. The tally hears of a file only when the view
    // returns one.
    if (controls_.saveAll) {
        if (const std::optional<std::filesystem::path> file = view_.saveReport(reportText()))
            tally_.reportSaved(*file);
    }
    if (!services_.flags.AbortRequested)
        context_.clock.waitMs(kBetweenPassesMs);
}

void Opt003Runner::runOne(std::size_t test)
{
    // The case numbers follow the order of TestNames, so moving a name there means moving its case
    // here.
    switch (test) {
    case 0: {
        clsDownloadDDC(context_).CheckForDownload();
        clsOpt003Cals cals(context_);
        cals.RunCals();
        // runPasses has no handler for ProgramEnd, so a failed calibration ends the whole run and
        // not just this test.
        if (cals.Opt3_Quit())
            throw platform::ProgramEnd("An IQ calibration of the test set failed");
        break;
    }
    case 1:
        clsOpt003LBPathLoss(context_).RunLBPathLossCFs();
        break;
    case 2:
        clsOpt003SDPower(context_).RunSDPower();
        break;
    case 3:
        clsOpt003FDPower(context_).RunFDPower();
        break;
    case 4:
        clsOpt003DemodPAcc(context_).RunDemodPAcc();
        break;
    case 5:
        clsOpt003DemodFFact(context_).RunDemodFFact();
        break;
    case 6:
        clsOpt003DemodEstRho(context_).RunDemodEstRho();
        break;
    case 7:
        clsOpt003LBLA(context_).RunLBLA();
        break;
    case 8:
        clsOpt003LBWQU(context_).RunLBWQU();
        break;
    case kWcdmaTest:
        clsOpt003LBWQU_WBCDMA(context_).RunLBWQU_WBCDMA();
        break;
    default:
        break;
    }
}

// Wraps switchTo with the status texts and a hold point. The hold may throw RunAborted, in which
// case the calling test does not get the result of the switch.
bool Opt003Runner::switchApplication(const std::string& model)
{
    view_.setStatusCaption("Switching the test application to " + instrument::TA_App_Desc(model) + "...");
    view_.setStatus(shell::kStatusCaptionBlack);
    // Set before the attempt, because a failed or abandoned switch can also leave another
    // application active.
    switchedAway_ = true;
    const bool switched = switchTo(model);
    // The pause may have been clicked during the restart; showing the running status would hide
    // that request until the hold.
    if (controls_.paused) {
        view_.setStatusCaption("Pausing...");
        view_.setStatus(shell::kStatusCaptionBlack);
    } else {
        view_.setStatus(shell::kStatusRunning);
    }
    holdWhilePaused();
    return switched;
}

bool Opt003Runner::switchTo(const std::string& model)
{
    // Marked before the attempt, so a switch that fails or is left still leads to a question about
    // switching back.
    switchBackDue_ = true;
    shell::clsTA_Switch taSwitch(context_.gpib, context_.prompter);
    bool switched = false;
    waitForTestSet("The test set is restarting with " + instrument::TA_App_Desc(model),
                   [&] { switched = taSwitch.TA_switch(model); });
    return switched;
}

bool Opt003Runner::checkInstruments()
{
    // A restart an earlier step left under way is waited out first; the engineer may abort that.
    bool checked = false;
    waitForTestSet(restartPurpose_, [&] { checked = context_.gpib.Check(); });
    return checked;
}

// Runs the wait with Abort enabled and restores the window however it ends. Waits must not be
// nested: the end of an inner one would clear the flag while the outer still waits.
void Opt003Runner::waitForTestSet(const std::string& purpose, const std::function<void()>& wait)
{
    struct Waiting {
        Opt003Runner& runner;
        explicit Waiting(Opt003Runner& r) : runner(r)
        {
            runner.waitingForTestSet_ = true;
            runner.view_.showWaitingForTestSet(true);
        }
        // Runs on a normal return as well as when an exception passes through, so Abort does not
        // stay enabled after a wait.
        ~Waiting()
        {
            runner.waitingForTestSet_ = false;
            runner.view_.showWaitingForTestSet(false);
        }
    } waiting(*this);
    try {
        wait();
    } catch (const platform::WaitLeft&) {
        restartLeft_ = true;
        // checkInstruments passes restartPurpose_ itself, which makes this a self-assignment that
        // keeps the text of the earlier restart.
        restartPurpose_ = purpose;
        throw;
    }
}

bool Opt003Runner::restoreCdmaApplication()
{
    if (!switchedAway_)
        return true;
    // A switch that failed may still have left the CDMA 2000 application active; the switch
    // then finds it so and does nothing.
    if (!switchApplication(kCdmaModel)) {
        context_.addLine(
            context_.resultHandler.GetNotDone("Switch back to the CDMA 2000 application", "Not done", true));
        // This is a result point like any other: it refreshes the window and may hold, or throw
        // when an abort is pending.
        context_.postResult();
        return false;
    }
    // Has to follow the switch, because switchApplication sets the flag itself.
    switchedAway_ = false;
    return true;
}

// Asks the test set what it runs and compares that with foundModel_. leftIn_ ends up empty when
// nothing is due or the two agree, and otherwise names where the test set stays.
void Opt003Runner::offerSwitchBack(bool afterRun)
{
    leftIn_.clear();
    if (!switchBackDue_ || restartLeft_ || foundModel_.empty())
        return;
    const std::string active = activeModel();
    if (active.empty())
        return;  // no answer (the user has been told): asked again at the next end
    // Asked once: not again until the application is switched again.
    switchBackDue_ = false;
    if (active == foundModel_)
        return;
    // Set before the question, so that declining it leaves the right name for applicationLeft.
    leftIn_ = active;
    const std::string found = instrument::TA_App_Desc(foundModel_);
    // Adding 30000 before dividing rounds the wait to the nearest minute: 150000 ms gives 3 and
    // 140000 ms gives 2.
    if (!yes(std::string(afterRun ? "The run has left" : "Option 003 leaves") + " the test set in the " +
             instrument::TA_App_Desc(active) + " application; it ran the " + found +
             " application when Option 003 began.\n\n"
             "Switch it back now? The test set restarts, which takes about " +
             std::to_string((shell::clsTA_Switch::kRebootWaitMs + 30000) / 60000) + " minutes."))
        return;
    view_.setStatusCaption("Switching the test application back to " + found + "...");
    view_.setStatus(shell::kStatusCaptionBlack);
    try {
        // After a failed switch the test set is asked again, since it may not be in the
        // application it had before.
        leftIn_ = switchTo(foundModel_) ? std::string() : activeModel();
    } catch (const platform::WaitLeft&) {
        if (afterRun)
            noteRestarting();
        return;
    }
    // switchTo has marked a switch back as due again; clearing it keeps the engineer from being
    // asked about this very switch.
    switchBackDue_ = false;
    if (!afterRun)
        return;
    noteActiveApplication();
    view_.setStatusCaption(endCaption(ending_));
    view_.setStatus(shell::kStatusCaptionRed);
}

void Opt003Runner::noteRestarting()
{
    activeApplication_ = "none yet (" + restartPurpose_ + ")";
    context_.addLine("");
    context_.addLine("Stopped while the test set was restarting; the restart goes on: " + restartPurpose_ + ".");
    showRestartLeft();
}

void Opt003Runner::showRestartLeft()
{
    view_.setStatusCaption("Test stopped. " + restartPurpose_ + ".");
    view_.setStatus(shell::kStatusCaptionRed);
}

std::string Opt003Runner::activeModel()
{
    return shell::clsTA_Switch(context_.gpib, context_.prompter).ActiveModel();
}

void Opt003Runner::noteActiveApplication()
{
    std::string name = platform::trim(context_.tsQuery("syst:appl?"));
    // Strips one pair of enclosing quotes; the size check keeps a lone quote from counting as both
    // ends. An answer of two quotes becomes empty and is noted as "unknown".
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    activeApplication_ = name.empty() ? "unknown" : name;
    context_.addLine("");
    context_.addLine("Active test application: " + activeApplication_);
}

std::string Opt003Runner::endCaption(const std::string& ending) const
{
    if (activeApplication_.empty())
        return ending;
    return ending + " Active test application: " + activeApplication_;
}

// Called after each result a test posts. It shows the result first, then turns a failure into a
// pause if asked to, and handles waiting clicks before deciding whether to hold.
void Opt003Runner::refreshAfterResult()
{
    showLastResultLines();
    clsResultHandler& handler = context_.resultHandler;
    view_.setCounts(handler.AccMeas(), handler.AccFail());
    if (controls_.stopOnFailure && handler.FailureFlag()) {
        // Cleared at once, so that after Resume the same failure does not pause the run again at
        // its next point.
        handler.ClearFailureFlag();
        // PauseClicked toggles, so calling it while a pause is already requested would cancel that
        // pause.
        if (!controls_.paused)
            PauseClicked();
    }
    context_.clock.pumpEvents();
    holdWhilePaused();
}

void Opt003Runner::holdWhilePaused()
{
    // A pending abort skips the hold and goes straight to the throw below, even when a pause is
    // also requested.
    if (controls_.paused && !services_.flags.AbortRequested) {
        // Only now is the run held: the window says so from here, not from the click.
        held_ = true;
        view_.setCounts(context_.resultHandler.AccMeas(), context_.resultHandler.AccFail());
        view_.showPaused(true);
        view_.setStatus(shell::kStatusPaused);
        // Either button ends the loop: Resume clears paused, and Abort sets the request that is
        // thrown on below.
        while (controls_.paused && !services_.flags.AbortRequested)
            context_.clock.waitMs(kPauseCheckMs);
        held_ = false;
    }
    if (services_.flags.AbortRequested)
        throw RunAborted();
}

void Opt003Runner::PauseClicked()
{
    controls_.paused = !controls_.paused;
    // A click during a run that is not yet held only records the request; holdWhilePaused shows
    // the paused state when it takes effect.
    if (controls_.paused && running_ && !held_) {
        // The run goes on to its next result point (a long query, the restart wait) before it
        // holds there.
        view_.setStatusCaption("Pausing...");
        view_.setStatus(shell::kStatusCaptionBlack);
        return;
    }
    // Reached on Resume, on a click with no run going, or when Pause is clicked again before the
    // hold loop has noticed a Resume; in that last case the run simply stays held.
    view_.showPaused(controls_.paused && held_);
    view_.setStatus(controls_.paused ? shell::kStatusPaused : shell::kStatusRunning);
}

void Opt003Runner::AbortClicked()
{
    // Outside a hold or a restart wait the click is ignored; AbortAtNextPoint itself has no such
    // condition, so a closing window can call it at other times.
    if (held_ || waitingForTestSet_)
        AbortAtNextPoint();
}

void Opt003Runner::AbortAtNextPoint()
{
    services_.flags.AbortRequested = true;
    view_.hideLoop();
    // The flag alone would be seen only at the next hold point, after the restart wait had run its
    // full length.
    if (waitingForTestSet_)
        context_.clock.leaveWait();
}

void Opt003Runner::LoopSwitchedOff()
{
    // Comes before the counts are read, as the display moves from the accumulated figures to Meas
    // and Fail.
    context_.resultHandler.XferCounts();
    view_.setCounts(context_.resultHandler.Meas(), context_.resultHandler.Fail());
    view_.hideLoop();
}

void Opt003Runner::addSummaryLine()
{
    clsResultHandler& handler = context_.resultHandler;
    context_.addLine("");
    context_.addLine("");
    context_.addLine("Summary: " + std::to_string(handler.Meas()) + " measurements made, " +
                     std::to_string(handler.Fail()) + " failures.");
    // Cleared only after the summary has been built from these counts. While looping,
    // ClearAllCounts is left out so the accumulated figures carry on into the next pass.
    handler.ClearCounts();
    if (!controls_.loop)
        handler.ClearAllCounts();
    showAll();
}

void Opt003Runner::showLastResultLines()
{
    const std::vector<std::string>& lines = context_.resultLines.lines();
    // A negative line count would turn into a huge number in the unsigned conversion, so it is
    // raised to zero first.
    const auto fit = static_cast<std::size_t>(std::max(view_.linesThatFit(), 0));
    // Needs at least one line in the report, since subtracting from an unsigned size of zero wraps
    // round.
    const std::size_t upper = lines.size() - 1;
    const std::size_t first = lines.size() > fit ? upper - fit : 0;
    std::string shown;
    for (std::size_t i = first; i <= upper; ++i)
        shown += (i > first ? "\r\n" : "") + lines[i];
    view_.showResult(shown);
    context_.clock.pumpEvents();
}

void Opt003Runner::showAll()
{
    view_.showResult(reportText());
}

// Switches off loop, stop on failure and pause for the next run, but keeps the test selection and
// the print and save choices.
void Opt003Runner::stopTestSettings()
{
    controls_.loop = false;
    controls_.stopOnFailure = false;
    controls_.paused = false;
    showAll();
    view_.stopped();
}

bool Opt003Runner::beginRecords()
{
    runRecord_.reset();
    // Without record settings the run goes ahead with runRecord_ empty: passes then keep no record
    // but still report their verdicts to the tally.
    if (!services_.records)
        return true;
    runRecord_ = results::BeginRunRecord(*services_.records, results::RunKind::Option003, "Linkwright",
                                         shell::FoundInstruments(context_.record, context_.gpib, false),
                                         context_.prompter);
    return runRecord_.has_value();
}

// A step that did not run or complete makes a pass incomplete, not merely failed; a measurement that
// gave no reading ran, and failed.
void Opt003Runner::saveRecord(const char* verdict)
{
    // Detached first, because the handler may still point into the points of passRecord_, which is
    // reset below.
    context_.resultHandler.recordInto(nullptr, {});
    if (!passOpen_)
        return;
    // Closing the pass here means the first verdict stands; later calls for the same pass return
    // above.
    passOpen_ = false;
    const bool incomplete = context_.resultHandler.NotDone() > 0;
    // Only FAIL is changed: two failures with one step not done give INCOMPLETE, while ABORTED
    // stays as it is.
    const std::string judged = std::string(verdict) == "FAIL" && incomplete ? "INCOMPLETE" : verdict;
    std::optional<std::filesystem::path> record;
    if (passRecord_)
        record = results::SaveRunRecord(services_.records->dataFolder, *passRecord_, judged, context_.prompter);
    passRecord_.reset();
    tally_.passEnded(judged, std::move(record));
}

}  // namespace option003
