#pragma once

#include "instrument/gpib.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "powermeter/pass_fail_log.h"
#include "powermeter/script_compiler.h"
#include "results/run_end_tally.h"
#include "results/run_record.h"
#include "shell/run_flags.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace powermeter {

// What the verification window shows and asks for a run.
class PmRunView {
public:
    virtual ~PmRunView() = default;
    // The report so far (its last lines, as many as fit).
    virtual void showReport(const std::vector<std::string>& lines) = 0;
    virtual void setCounts(int measurements, int failures) = 0;
    virtual void setStatus(long state) = 0;
    virtual void setStatusCaption(const std::string& caption) = 0;
    virtual void showLoopPass(int pass) = 0;
    // The held state of the run: the Pause button reads "&Resume" and Abort is enabled.
    virtual void showPaused(bool paused) = 0;
    // "msg": the setup window with its text, modal. False when the user pressed "&Back".
    virtual bool showSetupMessage(const std::string& text) = 0;
    // "pic": the picture the setup window shows.
    virtual void showSetupPicture(const std::filesystem::path& picture) = 0;
    // The small window shown while the thermal detector's null is adjusted.
    virtual void showThermalNullWindow(bool shown) = 0;
    virtual void showLog(const std::string& logText) = 0;
    // The window as on activation, after "&Back" in a setup window.
    virtual void reinitialise() = 0;
    // "Enable Print/Save All Results": each finished pass is printed or saved. The save says where
    // the report went; nothing when it could not be saved (the user has been told).
    virtual void printReport(const std::string& text) = 0;
    virtual std::optional<std::filesystem::path> saveReport(const std::string& text) = 0;
    // StopTestSettings: the buttons and menus of a stopped window, the whole report in view.
    virtual void stopped() = 0;
    // How the last run ended, after the status line's own words until the next run starts;
    // nothing: the run going on has not ended yet.
    virtual void showRunEnd(const std::optional<platform::RunEnd>& end) = 0;
};

// What the buttons of the window set while a run goes on; the run reads them between statements
// and in its waits.
struct RunControls {
    bool paused = false;
    bool loop = false;
    bool stopOnFailure = true;
    bool printAll = false;
    bool saveAll = false;
};

struct PmRunServices {
    instrument::clsGPIB& gpib;
    instrument::InstrumentRecord& record;
    platform::Prompter& prompter;
    platform::Clock& clock;
    shell::RunFlags& flags;
    PassFailLog& log;
    std::filesystem::path programFolder;
    std::string locale;  // the system's, for the numbers and dates people read
    std::function<std::tm()> localTime;
    // Where each pass's run record goes; nothing: no records, no check of the standards.
    std::optional<results::RunRecordSettings> records{};
};

// The power meter verification run (frmPwrMtrRun's "&Run Test"): passes of the compiled script
// until the run stops, each judged, reported, logged and summed up.
class PowerMeterRun {
public:
    PowerMeterRun(PmRunServices services, PmRunView& view, RunControls& controls);

    enum class RunEnd {
        Stopped,       // the passes ran (or were aborted); the window stays
        ScriptFailed,  // the script could not be read: the window goes, the selector comes back
    };
    // Runs passes until one ends without looping, the user aborts, or the script cannot run. How
    // the run ended shows on the status line and is added to the selector's lines.
    RunEnd Run();
    // The report of the ended run saved afterwards (File > Save Current Results): its end says so.
    void ReportSaved(const std::filesystem::path& file);
    // How the last run ended; nothing before the first has.
    std::optional<platform::RunEnd> lastRunEnd() const { return tally_.ended(); }

    enum class PassEnd { Completed, Aborted, EndStatement, ScriptFailed };
    PassEnd RunTest(int pass);

    const std::vector<std::string>& report() const { return report_; }
    std::string reportText() const;
    const CompiledScript& compiled() const { return compiled_; }

    // The Pause button: the run holds at its next statement or wait, and until then the status
    // line says "Pausing..."; pressed again it resumes (or takes back a pause not yet held).
    void PauseClicked();
    // Abort as its button does it while the run is held: the run ends at once.
    void Abort();
    // The Loop button: the running counts start again from this pass's.
    void LoopToggled();

    // Compiles the active application's script with the channel data; the message shown and
    // nothing returned when it cannot be.
    std::optional<CompiledScript> CompileScript();

private:
    enum class Step { Next, EndPass, EndRun, Aborted };
    RunEnd runPasses();
    Step execute(std::size_t& index, int pass);
    Step measure(std::size_t& index, int instrument, const std::string& query);
    Step invalidMeasurement();
    void thermalNull();
    // Holds the run while it is paused; false when the user aborted it meanwhile (the pass is
    // then summed up and the run stopped).
    bool holdWhilePaused();
    void passSummary();
    // False when the engineer chose to stop over a standard out of calibration.
    bool beginRecords();
    void recordPoint(results::RunPoint point);
    // Where the pass's record went; nothing when none is kept or it could not be written.
    std::optional<std::filesystem::path> saveRecord(const char* verdict);
    // A pass ends however it ends with the generator's output off, as its script would leave it at
    // its own end: a pass stopped early never leaves the generator feeding the bench.
    void generatorOff();
    void stopTestSettings();
    void show();
    int instrumentNumber(const std::string& key) const;
    std::string activeFormat();

    PmRunServices services_;
    PmRunView& view_;
    RunControls& controls_;
    CompiledScript compiled_;
    std::vector<std::string> report_;
    double reading_ = 0;
    double reference_ = 0;
    // The reference is the power meter's sensor reading, so the rows judged against it carry the
    // sensor's uncertainty.
    bool referenceFromMeter_ = false;
    // The frequency the signal generator was last set to: the frequency of the rows measured there.
    std::optional<double> generatorMHz_;
    int passMeasurements_ = 0;
    int passFailures_ = 0;
    int runningMeasurements_ = 0;
    int runningFailures_ = 0;
    bool summaryWritten_ = false;
    bool held_ = false;  // the run is held in its pause loop
    // The run's instruments and standards, and the record of the pass going on.
    std::optional<results::RunRecord> runRecord_;
    std::optional<results::RunRecord> passRecord_;
    bool passIncomplete_ = false;  // a measurement of the pass had no reading
    bool generatorOn_ = false;     // the script switched the generator's output on
    std::string recordGroup_;      // the script's last title: the block its measurements belong to
    results::RunEndTally tally_;
};

}  // namespace powermeter
