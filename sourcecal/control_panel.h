#pragma once

#include "instrument/instrument_record.h"
#include "instrument/test_set_settings.h"
#include "platform/process_starter.h"
#include "platform/settings.h"
#include "shell/choice_boxes.h"
#include "shell/choice_rules.h"
#include "sourcecal/calibration_run.h"
#include "sourcecal/verification_run.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace sourcecal {

// The two cabling windows: frmCalSetup1 before the runs on RF IN/OUT, FrmCalSetup2 before those
// on RF OUT ONLY.
enum class SetupWindow { RfInOut, RfOutOnly };

// One step of a sequence: the setup window shown before its run, if any, and the run's source
// and port.
struct SequenceStep {
    std::optional<SetupWindow> window;
    int source;
    int port;
};

// The steps for the chosen options (0 the first source or port only, 1 the second only, 2 both):
// the ports in turn, each with its cabling window first, the sources in turn at each port.
std::vector<SequenceStep> SequenceSteps(int sourceChoice, int portChoice);

// What the control panel's logic asks of its window and of the windows it opens.
class ControlPanelView {
public:
    virtual ~ControlPanelView() = default;
    virtual void showPanel() = 0;
    virtual void hidePanel() = 0;
    virtual void setCaption(const std::string& caption) = 0;
    virtual void setStatus(const std::string& text, bool visible) = 0;
    // "RF Source 2 Only" and the source "Both"; "RF OUT ONLY" and the port "Both".
    virtual void enableSource2Choices(bool enabled) = 0;
    virtual void enableOutOnlyChoices(bool enabled) = 0;
    // The Abort button of a run shows the RF OUT ONLY choices again.
    virtual void showOutOnlyChoices() = 0;
    // "RF Source 1 Only" and "RF IN/OUT".
    virtual void selectFirstChoices() = 0;
    virtual int sourceChoice() const = 0;
    virtual int portChoice() const = 0;
    // Shows a cabling window modally; its buttons set the run flags (OK: SetupConfirmed;
    // Cancel: SetupConfirmed cleared, AbortRequested set).
    virtual void showSetupWindow(SetupWindow window) = 0;
    // The run windows, shown without blocking.
    virtual RunWindow& resultsWindow() = 0;
    virtual RunWindow& verifyWindow() = 0;
    virtual void showHelp() = 0;
};

// What the panel works with beyond its window.
struct ControlPanelServices {
    SourceCalServices runs;
    instrument::InstrumentRecord& record;
    shell::ChoiceRules& selector;  // the task selector's boxes
    shell::CalPanelSelection& selection;
    platform::ProcessStarter& starter;
    platform::CompanionSettings companions;
    std::filesystem::path programFolder;  // the delivered data (CalFreqs.txt)
    std::filesystem::path reportFolder;   // where the verification reports are appended
    VerificationRun::LocalTime localTime;
};

// The calibration control panel (frmControlPanel): turns the chosen sources and ports into a
// sequence of calibration or verification runs with their cabling windows, asks whether new
// factors are stored, and starts the follow-up tasks. The task selector comes back at the end.
class ControlPanel {
public:
    ControlPanel(ControlPanelView& view, ControlPanelServices services);

    void Load();
    void Activate();
    void Calibrate();
    void Verification();
    void Quit();
    void Help() { view_.showHelp(); }
    // What an Abort of a run does to the panel: the port choices shown, and the panel itself, so
    // the engineer always has a window (with Quit) while the run gets to its end.
    void AbortSteps();

    // The RFIO self test at the end of a sequence, when the task selector asked for it and both
    // verifications passed.
    void Generate_cal();

    int CalSource() const { return calSource_; }
    int CalPort() const { return calPort_; }

private:
    enum class SequenceEnd { Completed, Cancelled };
    using Run = std::function<RunOutcome(int source, int port)>;
    using Ended = std::function<platform::RunEnd()>;
    // Runs the steps; each run's end goes to the run flags' RunEnds.
    SequenceEnd runSequence(RunWindow& window, const Run& run, const Ended& ended);
    // The sequences up to their follow-ups; false when they were cancelled.
    bool calibrateSequence(const CalFrequencies& frequencies);
    bool verifySequence();
    void cancelEnding();
    // The test set's settings read before a sequence's first run, and put back after its last
    // (or said in the last run's end why they could not be).
    void beginSequence();
    void handBack();
    // The runs' ends say whether the new factors were stored.
    void noteStored(bool stored, bool asked);
    // The sequence's run ends on the panel, when it comes back after them.
    void showRunEnds();
    void LaunchBenchproof();
    bool ticked(shell::ChoiceBox box) const { return services_.selector.ticked(box); }
    void showSelector();

    ControlPanelView& view_;
    ControlPanelServices services_;
    // The panel's own way back to the task selector; the runs it starts do not show the
    // selector themselves, since the panel decides what follows an early end.
    std::function<void()> showSelector_;
    int calSource_ = 1;
    int calPort_ = kRfInOut;
    bool verifyLoaded_ = false;
    std::size_t firstEnd_ = 0;  // the sequence's first run end among the run flags'
    std::optional<instrument::TestSetSettings> found_;
    bool foundRead_ = false;  // and not yet put back
};

}  // namespace sourcecal
