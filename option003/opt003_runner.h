#pragma once

#include "option003/opt003_context.h"
#include "results/run_end_tally.h"
#include "results/run_record.h"
#include "shell/run_flags.h"

#include <array>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace option003 {

// The ten tests of the runner, in list order; the index decides which class runs.
inline constexpr std::array<const char*, 10> TestNames{
    "IQ, DAP, and ChanP Calibrations",
    "Loopback Path Loss",
    "Slow Detector Power Accuracy",
    "Fast Detector Power Accuracy",
    "Demodulation CW Power Accuracy",
    "Demodulation Format Factor",
    "Demodulation Estimated Rho",
    "Loopback Source Level Accuracy",
    "Loopback Waveform Quality",
    "WCDMA Loopback Waveform Quality",
};
inline constexpr std::size_t kPathLossTest = 1;
// The detector tests judge the test set's power against the power meter's sensor readings.
inline constexpr std::size_t kSlowDetectorTest = 2;
inline constexpr std::size_t kFastDetectorTest = 3;
// The one test that runs in another test application (WCDMA); all before it need CDMA 2000.
inline constexpr std::size_t kWcdmaTest = 9;

using TestSelection = std::array<bool, TestNames.size()>;

// The selection rule of the list: any test from index 2 on needs the path-loss factors, so
// "Loopback Path Loss" is selected with it.
TestSelection ApplySelectionRule(TestSelection selection);

// What the runner window shows and does for a run.
class Opt003RunView {
public:
    virtual ~Opt003RunView() = default;
    // The report text in the result box (the last lines that fit, or all of it).
    virtual void showResult(const std::string& text) = 0;
    virtual int linesThatFit() const = 0;
    virtual void setCounts(int measurements, int failures) = 0;
    virtual void setStatus(long state) = 0;
    virtual void setStatusCaption(const std::string& caption) = 0;
    virtual void showLoopPass(int pass) = 0;
    virtual void hideLoop() = 0;
    // The buttons and menus of a running window (Pause enabled; Run Test, Select Tests and the
    // menus disabled).
    virtual void running() = 0;
    // The held state: the Pause button reads "&Resume" and Abort is enabled; or back.
    virtual void showPaused(bool paused) = 0;
    // ShowStoppedState: the buttons and menus of a stopped window, the whole report in view.
    virtual void stopped() = 0;
    virtual void printReport() = 0;
    // Where the report went; nothing when it could not be saved (the user has been told).
    virtual std::optional<std::filesystem::path> saveReport(const std::string& text) = 0;
    // The run waits for the test set to restart: Abort is enabled, and ends the wait at once.
    virtual void showWaitingForTestSet(bool waiting) = 0;
    // How the last run ended, after the status line's own words until the next run starts;
    // nothing: the run going on has not ended yet.
    virtual void showRunEnd(const std::optional<platform::RunEnd>& end) = 0;
};

// What the buttons set while a run goes on; the run reads them at its decision points.
struct Opt003Controls {
    TestSelection selected{};
    bool paused = false;
    bool loop = false;
    bool stopOnFailure = false;
    bool printAll = false;
    bool saveAll = false;
};

struct Opt003RunnerServices {
    Opt003Context& context;
    shell::RunFlags& flags;
    std::function<std::tm()> localTime;
    // Where each pass's run record goes; nothing: no records, no check of the standards.
    std::optional<results::RunRecordSettings> records{};
};

// The Option 003 test runner (frmRun's logic): its checks when the window opens and at Run
// Test, the passes of the selected tests with their reports, and pause, abort, loop and stop on
// failure at the runner's points.
class Opt003Runner {
public:
    Opt003Runner(Opt003RunnerServices services, Opt003RunView& view, Opt003Controls& controls);

    // Opening the window: the instruments checked, the test application and Option 003
    // required. A failed switch, a "quit" answer or a missing option end the program. Leaving the
    // switch's restart ends the opening there, the test set still restarting.
    void OpenWindow();
    // "&Run Test": the checks again, then RunTests. The test set in another application than CDMA
    // 2000 is offered the switch, as at the opening.
    void RunTest();
    // The passes; at their end the test set left in another application than the window found is
    // offered back, and how the run ended shows on the status line and joins the selector's lines.
    void RunTests();
    // The window hands back to the selector (Exit, the close box): the test set left in another
    // application than the window found is offered back, unless the engineer was asked since the
    // last switch; declined (or restarting), the selector's line of the window says where it is.
    void LeaveWindow();
    // The report of the ended run saved afterwards (File > Save Current Results): its end says so.
    void ReportSaved(const std::filesystem::path& file);
    // How the last run ended, as the selector shows it; nothing before the first has.
    std::optional<platform::RunEnd> lastRunEnd() const { return tally_.ended(); }

    // The Pause button, as its clicks toggle: the run holds at its next point, and until it
    // does the window says "Pausing..."; Resume lets it go.
    void PauseClicked();
    // Abort, possible while held and while the run waits for the test set to restart: the run ends
    // at once; nothing of it goes on.
    void AbortClicked();
    // The window closing: the run ends at its next point, held or not, and at once when it waits
    // for the test set to restart.
    void AbortAtNextPoint();
    // The engineer left the wait for a restart of the test set: it is still restarting, so nothing
    // is sent to it on the way out.
    bool testSetRestarting() const { return restartLeft_; }
    // The Loop button's effect on the counts when looping is switched off.
    void LoopSwitchedOff();

    bool isRunning() const { return running_; }
    const shell::ResultLines& resultLines() const { return context_.resultLines; }
    std::string reportText() const { return context_.resultLines.report(); }

    // The report's header lines for this pass, each an entry of ResultLines.
    std::vector<std::string> ReportHeader() const;

private:
    // The passes until the run ends or is aborted (the pass's record saved ABORTED then).
    void runPasses();
    void runPass(int pass);
    void runOne(std::size_t test);
    // A test's switch of the test application: progress shown while the test set restarts, and
    // a pause or abort asked for meanwhile takes effect right after it (an abort ends the restart's
    // wait at once).
    bool switchApplication(const std::string& model);
    // The test application switch itself, its restart's wait one the engineer may leave.
    bool switchTo(const std::string& model);
    // Runs `wait` for the test set's restart with Abort enabled; leaving it (platform::WaitLeft)
    // marks the test set as restarting before the exception goes on.
    void waitForTestSet(const std::string& purpose, const std::function<void()>& wait);
    // Check, with Abort enabled: false when the engineer stopped it while it waited for a restart
    // left under way (or closed the window then).
    bool checkInstruments();
    // When the test set may run another application than the window found, and the engineer was not
    // asked since the last switch: says so and offers to switch it back. Sets leftIn_ to the
    // application the test set stays in; nothing when it is the one found (or did not answer).
    // After a run, the report and the status say where the switch back left it.
    void offerSwitchBack(bool afterRun);
    // A new run: the last one's end no longer shows.
    void startRun();
    // The run has ended: how, with what it left the test set in, on the status line and the
    // selector's line.
    void endRun();
    void showRunEnd();
    // What the test set was left in, when it is not the application the window found: a sentence
    // for the selector's line; "" when there is nothing to say.
    std::string applicationLeft() const;
    // The test set runs another application than CDMA 2000: the switch is offered, then quitting;
    // a failed switch ends the program, and leaving its restart throws platform::WaitLeft.
    void offerCdmaApplication(const std::string& switchQuestion, const std::string& quitQuestion);
    // The report line and status of a run stopped while the test set restarts.
    void noteRestarting();
    // The status of a run or opening left while the test set restarts.
    void showRestartLeft();
    // The test set's active application ("K3101A"), asked of it; "" when it did not answer.
    std::string activeModel();
    // Before a CDMA 2000 test: a test set this run switched to another application is switched
    // back, so a looped pass does not measure in the wrong application. False when that failed.
    bool restoreCdmaApplication();
    // The report line and the status text that say which application the test set runs, after a
    // run switched it.
    void noteActiveApplication();
    std::string endCaption(const std::string& ending) const;
    void refreshAfterResult();
    // Holds while paused; throws RunAborted when the user aborted meanwhile.
    void holdWhilePaused();
    void addSummaryLine();
    // False when the engineer chose to stop over a standard out of calibration.
    bool beginRecords();
    void saveRecord(const char* verdict);
    void showLastResultLines();
    void showAll();
    void stopTestSettings();
    bool yes(const std::string& text);
    [[noreturn]] void endProgram(const std::string& why);

    Opt003RunnerServices services_;
    Opt003Context& context_;
    Opt003RunView& view_;
    Opt003Controls& controls_;
    bool running_ = false;
    bool held_ = false;  // the run is held in its pause loop
    bool waitingForTestSet_ = false;
    bool restartLeft_ = false;   // the engineer left a restart's wait: the test set still restarts
    std::string restartPurpose_;  // what the test set was restarting for
    std::string foundModel_;     // the application active when the window opened ("K3101A")
    std::string ending_;         // how the run ended, as its status says
    bool passStopped_ = false;   // a step the pass needed could not be set up; it ends incomplete
    bool passOpen_ = false;      // a pass goes on whose verdict has not been taken
    // This run switched the test application (or tried to); the CDMA 2000 one may not be active.
    bool switchedAway_ = false;
    std::string activeApplication_;  // as noted for the report; empty when not noted
    // A switch was made (or tried) since the engineer was last asked to switch back, so the test
    // set may not run the application the window found.
    bool switchBackDue_ = false;
    std::string leftIn_;  // the other application the test set was left in ("K3103B"); "" when none
    results::RunEndTally tally_;
    // The run's instruments and standards, and the record of the pass going on.
    std::optional<results::RunRecord> runRecord_;
    std::optional<results::RunRecord> passRecord_;
};

}  // namespace option003
