/*
 * Turns the panel's source and port choices into an ordered list of runs, carries them out on the
 * test set and winds the bench up afterwards. Calibrate and Verification share one path:
 * beginSequence marks where this sequence's run ends start and reads the test set's settings,
 * runSequence works through the steps, and handBack restores those settings once. A cancelled
 * sequence goes through cancelEnding, which brings the panel back with the run ends as its status;
 * a completed one goes on to the self test when its conditions hold and then to the task selector.
 * The shared run flags carry confirmation, abort and pass states between the windows, the runs and
 * this panel.
 */
#include "sourcecal/control_panel.h"

#include "instrument/store_sync.h"
#include "instrument/test_set_settings.h"
#include "platform/program_end.h"
#include "sourcecal/rfio_self_test.h"

namespace sourcecal {
namespace {

using instrument::kTestSet;
using shell::ChoiceBox;

constexpr const char* kBenchproofWindowsPath = "c:\\Program Files\\Corvant\\Benchproof\\Benchproof.exe";
// Used twice during a store: as the panel's status and as the text of the wait shown while the
// panel is hidden.
constexpr const char* kStoringStatus = "Storing calibration files... Do not interrupt power.";

}  // namespace

// Choice 0 is the first source or port alone, 1 the second alone, and any other value both. Ports
// form the outer loop, so a setup window is asked for once per port, not once per source. With
// both choices at 2 the steps are: source 1 at kRfInOut with its window, source 2 at kRfInOut
// without one, source 1 at kRfOutOnly with its window, source 2 at kRfOutOnly without one.
std::vector<SequenceStep> SequenceSteps(int sourceChoice, int portChoice)
{
    const std::vector<int> sources = sourceChoice == 0 ? std::vector<int>{1}
                                     : sourceChoice == 1 ? std::vector<int>{2}
                                                         : std::vector<int>{1, 2};
    const std::vector<int> ports = portChoice == 0 ? std::vector<int>{kRfInOut}
                                   : portChoice == 1 ? std::vector<int>{kRfOutOnly}
                                                     : std::vector<int>{kRfInOut, kRfOutOnly};
    std::vector<SequenceStep> steps;
    for (int port : ports) {
        bool first = true;
        for (int source : sources) {
            std::optional<SetupWindow> window;
            if (first)
                window = port == kRfOutOnly ? SetupWindow::RfOutOnly : SetupWindow::RfInOut;
            steps.push_back({window, source, port});
            first = false;
        }
    }
    return steps;
}

// The selector callback is taken out of the services and cleared there, so the runs, which are
// handed those services, cannot bring the selector up themselves; the panel decides when it
// returns. The abort callback captures this, so the panel must stay at the same address and
// outlive whatever holds a copy of the services.
ControlPanel::ControlPanel(ControlPanelView& view, ControlPanelServices services)
    : view_(view), services_(std::move(services)), showSelector_(std::move(services_.runs.showSelector))
{
    services_.runs.showSelector = nullptr;
    services_.runs.abortSteps = [this] { AbortSteps(); };
}

// Changes only what the panel shows; it neither ends the run nor sends anything to the test set.
void ControlPanel::AbortSteps()
{
    view_.showOutOnlyChoices();
    view_.showPanel();
    // The run goes on to its next decision point (to its end, once its factors are being written):
    // the panel says so, rather than look ready.
    view_.setStatus("Stopping: the run ends after the step it is in.", true);
}

void ControlPanel::showSelector()
{
    // The callback may be empty, and calling an empty std::function throws.
    if (showSelector_)
        showSelector_();
}

void ControlPanel::Load()
{
    // The status starts as FAIL, and a completed calibration or verification sequence sets it to
    // PASS; Quit and the self test depend on it.
    services_.runs.flags.SourceVerifyStatus = "FAIL";
    if (services_.record.RFOutOnlyHardware)
        services_.selection.SelectPortOutOnly = true;
    // Any one of these three choices deselects source 1; with none ticked, its selection stays as
    // it was.
    if (ticked(ChoiceBox::Option002) || ticked(ChoiceBox::Vector2) || ticked(ChoiceBox::Atten2))
        services_.selection.SelectSource1 = false;
    services_.selection.SelectSource2 = true;
    services_.selection.SelectPortInOut = true;
    view_.enableOutOnlyChoices(services_.selection.SelectPortOutOnly);
    view_.setStatus("", false);
    view_.setCaption("RF Source Calibration");
}

void ControlPanel::Activate()
{
    view_.showPanel();
    const std::string options = services_.runs.gpib.Query(kTestSet, "*opt?");
    // Looks for 002 anywhere in the reply, so its place in the option list does not matter. A
    // reply without it, an empty one included, disables the source 2 choices.
    view_.enableSource2Choices(options.find("002") != std::string::npos);
    view_.selectFirstChoices();
}

ControlPanel::SequenceEnd ControlPanel::runSequence(RunWindow& window, const Run& run, const Ended& ended)
{
    // The choices are read once, before the first step, so changing them during the sequence does
    // not alter its steps.
    for (const SequenceStep& step : SequenceSteps(view_.sourceChoice(), view_.portChoice())) {
        calSource_ = step.source;
        calPort_ = step.port;
        if (step.window) {
            // Each window is confirmed on its own: one closed by its frame skips its step, even
            // after an earlier window of the sequence was confirmed.
            services_.runs.flags.SetupConfirmed = false;
            view_.showSetupWindow(*step.window);
            // The program may have been asked to end while the window was up: that ends here.
            services_.runs.clock.pumpEvents();
            if (!services_.runs.flags.SetupConfirmed) {
                // An unconfirmed window has two meanings: with AbortRequested set the whole
                // sequence is cancelled, otherwise the loop moves on.
                if (services_.runs.flags.AbortRequested) {
                    cancelEnding();
                    return SequenceEnd::Cancelled;
                }
                continue;
            }
        }
        window.showWindow();
        services_.runs.clock.pumpEvents();
        const RunOutcome outcome = run(step.source, step.port);
        // Added before the outcome is judged, so a run that failed or was aborted is also in the
        // list when cancelEnding adds its note and shows the ends.
        services_.runs.flags.RunEnds.push_back(ended());
        // A run that stopped because an instrument stopped answering ends the sequence as an
        // abort does: what follows would run on a bench that is not there.
        if (outcome != RunOutcome::Completed || services_.runs.flags.RunAborted) {
            cancelEnding();
            return SequenceEnd::Cancelled;
        }
    }
    return SequenceEnd::Completed;
}

// The order matters: the fixed commands go first so that they cannot override the settings
// handBack restores, and handBack comes before showRunEnds so that its note is part of the text
// shown.
void ControlPanel::cancelEnding()
{
    instrument::clsGPIB& gpib = services_.runs.gpib;
    gpib.cmd(kTestSet, "pl13:stat:rfs1:lev:rf on");
    gpib.cmd(kTestSet, "pl13:stat:rfs2:lev:rf off");
    gpib.cmd(kTestSet, "pl13:stat:rfs1:lev:sysl:cal on");
    gpib.cmd(kTestSet, "pl13:stat:rfs2:lev:sysl:cal on");
    handBack();
    view_.showPanel();
    showRunEnds();
}

void ControlPanel::beginSequence()
{
    // RunEnds keeps growing from one sequence to the next, so this index separates the new entries
    // from the old. With 3 ends already listed, firstEnd_ is 3 and later notes and status text
    // start at the fourth.
    firstEnd_ = services_.runs.flags.RunEnds.size();
    view_.setStatus("", false);
    // Read before the first run changes anything, so the sequence can hand the test set back.
    found_ = instrument::ReadTestSetSettings(services_.runs.gpib, services_.record.RFSource2Present);
    // Records that a read was tried, even if found_ came back empty. handBack needs the
    // difference: no read means nothing to do, a failed read means a note.
    foundRead_ = true;
}

void ControlPanel::handBack()
{
    if (!foundRead_)
        return;
    // Cleared before the settings are sent, so later calls return at once. Several endings call
    // handBack, and without this the settings would be sent, and a failure noted, more than once.
    foundRead_ = false;
    std::string note;
    if (!found_)
        note = "The test set did not tell its settings before the runs, so they were not put back: its user "
               "correction and RF outputs are as the last run left them.";
    else if (!instrument::PutBack(services_.runs.gpib, *found_))
        note = services_.runs.gpib.Answering(kTestSet)
                   ? "The test set could not be put back as the runs found it."
                   : "The test set does not answer: it could not be put back as the runs found it.";
    std::vector<platform::RunEnd>& ends = services_.runs.flags.RunEnds;
    // The note goes on the sequence's last run only. If this sequence added no end, it is dropped
    // rather than attached to a run of an earlier sequence.
    if (!note.empty() && ends.size() > firstEnd_)
        ends.back().note += (ends.back().note.empty() ? "" : " ") + note;
}

void ControlPanel::showRunEnds()
{
    std::string text;
    const std::vector<platform::RunEnd>& ends = services_.runs.flags.RunEnds;
    for (std::size_t i = firstEnd_; i < ends.size(); ++i)
        text += (text.empty() ? "" : "\n") + platform::RunEndText(ends[i]);
    view_.setStatus(text, !text.empty());
}

void ControlPanel::Calibrate()
{
    shell::RunFlags& flags = services_.runs.flags;
    flags.SetupConfirmed = false;
    flags.AbortRequested = false;
    // The table is read before the panel is hidden or the test set addressed, so a bad file leaves
    // the panel and instrument as they were.
    const CalFreqsRead frequencies = ReadCalFreqs(services_.programFolder);
    if (!frequencies.ok) {
        services_.runs.prompter.tell("Notification", frequencies.error + " Nothing was sent to the test set.");
        return;
    }
    view_.hidePanel();
    beginSequence();
    // However the sequence ends (Quit in one of its waits too), the test set goes back as it was.
    const bool completed = platform::WithLastStep([&] { return calibrateSequence(frequencies.table); },
                                                  [&] { handBack(); });
    // A cancelled sequence has already shown the panel and its run ends in cancelEnding, so the
    // selector must not replace them here.
    if (!completed)
        return;
    if (ticked(ChoiceBox::Benchproof))
        LaunchBenchproof();
    showSelector();
}

bool ControlPanel::calibrateSequence(const CalFrequencies& frequencies)
{
    shell::RunFlags& flags = services_.runs.flags;
    // One object serves all the steps, since it gathers the records of completed runs until
    // RecordStored gives them the single store answer. It keeps a reference to the frequency
    // table, which must outlive it.
    CalibrationRun calibration(services_.runs, view_.resultsWindow(), frequencies);
    if (runSequence(
            view_.resultsWindow(), [&](int source, int port) { return calibration.RunCalibration(source, port); },
            [&] { return calibration.end(); }) == SequenceEnd::Cancelled)
        return false;

    const platform::Answer store = services_.runs.prompter.ask(
        {"Question", "Do you want to permanently store the new Cal Factors?", platform::Buttons::YesNo});
    bool stored = false;
    if (store == platform::Answer::Yes) {
        CalFileTransfer transfer(services_.runs.gpib, services_.runs.clock, services_.runs.prompter);
        // calPort_ holds the port of the sequence's last step. As kRfOutOnly comes last when both
        // ports are chosen, this write is made for that choice as well as for kRfOutOnly alone.
        if (calPort_ == kRfOutOnly)
            transfer.WriteFrontPanelEeprom();
        view_.resultsWindow().hideWindow();
        view_.setCaption("Caution");
        view_.setStatus(kStoringStatus, true);
        // Lets the caption and status appear before the long store begins.
        services_.runs.clock.pumpEvents();
        {
            // The panel stays hidden while the store goes on: the wait shows the engineer what not to do.
            const platform::Clock::ShownWait shown(services_.runs.clock, kStoringStatus,
                                                   services_.runs.clock.pacedMs(instrument::kStoreLimitMs));
            stored = transfer.StoreCalFiles();
        }
        view_.setStatus("", false);
        view_.setCaption("RF Source Calibration");
        services_.runs.clock.pumpEvents();
        if (stored)
            services_.runs.prompter.tell("Notification", "Calibration factors are now stored.");
    }
    // A refusal and an unconfirmed store both count as false here; noteStored also gets the answer
    // itself so that it can word them differently.
    calibration.RecordStored(stored);
    noteStored(stored, store == platform::Answer::Yes);
    // Set whatever the store answer was, and before the self test, which requires PASS.
    flags.SourceVerifyStatus = "PASS";
    if (ticked(ChoiceBox::SelfDiag) && flags.SourceVerifyStatus == "PASS" && flags.PowerMeterVerifyStatus == "PASS")
        Generate_cal();
    handBack();
    return true;
}

void ControlPanel::noteStored(bool stored, bool asked)
{
    const std::string note =
        stored  ? "The new factors are stored in the test set."
        : asked ? "The test set did not confirm the store: the new factors are in use only until it is switched off."
                : "The new factors were not stored: they are in use only until the test set is switched off.";
    std::vector<platform::RunEnd>& ends = services_.runs.flags.RunEnds;
    // The one store question covers the whole sequence, so its result is added to each of this
    // sequence's ends.
    for (std::size_t i = firstEnd_; i < ends.size(); ++i)
        ends[i].note += (ends[i].note.empty() ? "" : " ") + note;
}

void ControlPanel::Verification()
{
    shell::RunFlags& flags = services_.runs.flags;
    view_.hidePanel();
    flags.SetupConfirmed = false;
    flags.AbortRequested = false;
    beginSequence();
    const bool completed = platform::WithLastStep([&] { return verifySequence(); }, [&] { handBack(); });
    if (!completed)
        return;
    view_.verifyWindow().hideWindow();
    if (ticked(ChoiceBox::Benchproof))
        LaunchBenchproof();
    showSelector();
}

bool ControlPanel::verifySequence()
{
    shell::RunFlags& flags = services_.runs.flags;
    VerificationRun verification(services_.runs, view_.verifyWindow(), services_.reportFolder, services_.localTime);
    // Load is called for this panel's first verification sequence only.
    if (!verifyLoaded_) {
        verification.Load();
        verifyLoaded_ = true;
    }
    if (runSequence(
            view_.verifyWindow(), [&](int source, int port) { return verification.RunVerify(source, port); },
            [&] { return verification.end(); }) == SequenceEnd::Cancelled)
        return false;
    flags.SourceVerifyStatus = "PASS";
    services_.runs.clock.pumpEvents();
    if (ticked(ChoiceBox::SelfDiag) && flags.PowerMeterVerifyStatus == "PASS")
        Generate_cal();
    handBack();
    return true;
}

void ControlPanel::Generate_cal()
{
    const shell::RunFlags& flags = services_.runs.flags;
    // The self test gets its condition worked out afresh from the choice and both statuses, not
    // taken over from the caller.
    const bool condition =
        ticked(ChoiceBox::SelfDiag) && flags.SourceVerifyStatus == "PASS" && flags.PowerMeterVerifyStatus == "PASS";
    RfioSelfTest selfTest(services_.runs.gpib, services_.runs.prompter, services_.runs.clock, view_.resultsWindow());
    selfTest.Run(SelfTestStart::Automatic, condition, [this] { view_.hidePanel(); });
}

void ControlPanel::LaunchBenchproof()
{
    view_.hidePanel();
    const std::filesystem::path program =
        services_.companions.windowsInstallPaths ? std::filesystem::path(kBenchproofWindowsPath) : services_.companions.benchproof;
    if (services_.starter.start(program)) {
        services_.runs.prompter.tell({}, "Click OK if finished with Benchproof");
        return;
    }
    services_.runs.prompter.tell("Start Error", "Benchproof can not be loaded");
    // After a failed start the choice is set to 0 before the selector returns, so it no longer
    // asks for a program that could not be loaded.
    services_.selector.set(ChoiceBox::Benchproof, 0);
    showSelector();
}

void ControlPanel::Quit()
{
    // Level correction is switched on for both sources before the user is told anything, so it
    // does not depend on the message being answered.
    services_.runs.gpib.cmd(kTestSet, "pl13:stat:rfs1:lev:sysl:cal on");
    services_.runs.gpib.cmd(kTestSet, "pl13:stat:rfs2:lev:sysl:cal on");
    if (services_.runs.flags.SourceVerifyStatus == "PASS" && !ticked(ChoiceBox::PwrMeterVerify))
        services_.runs.prompter.tell("Notification", "After clicking OK turn the test set off and back on. "
                                                     "This will restore the test set to its normal state of operation.");
    view_.hidePanel();
    showSelector();
}

}  // namespace sourcecal
