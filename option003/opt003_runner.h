#pragma once

#include "option003/opt003_context.h"
#include "results/run_record.h"
#include "shell/run_flags.h"

#include <array>
#include <ctime>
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
    virtual void saveReport(const std::string& text) = 0;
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
    // required. A failed switch, a "quit" answer or a missing option end the program.
    void OpenWindow();
    // "&Run Test": the checks again, then RunTests.
    void RunTest();
    void RunTests();

    // The Pause button, as its clicks toggle: the run holds at its next point, and until it
    // does the window says "Pausing..."; Resume lets it go.
    void PauseClicked();
    // Abort, possible only while held: the held run ends at once; nothing of it goes on.
    void AbortClicked();
    // The window closing: the run ends at its next point, held or not.
    void AbortAtNextPoint();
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
    // a pause or abort asked for meanwhile takes effect right after it.
    bool switchApplication(const std::string& model);
    // Before a CDMA 2000 test: a test set this run switched to another application is switched
    // back, so a looped pass does not measure in the wrong application. False when that failed.
    bool restoreCdmaApplication();
    // The report line and the status text that say which application the test set runs, after a
    // switch failed or a run ended after switching.
    void noteActiveApplication();
    std::string endCaption(const char* ending) const;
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
    // This run switched the test application (or tried to); the CDMA 2000 one may not be active.
    bool switchedAway_ = false;
    bool switchFailed_ = false;
    std::string activeApplication_;  // as noted for the report; empty when not noted
    // The run's instruments and standards, and the record of the pass going on.
    std::optional<results::RunRecord> runRecord_;
    std::optional<results::RunRecord> passRecord_;
};

}  // namespace option003
