#pragma once

#include "burstwise/band_results.h"
#include "burstwise/bbgen_delays.h"
#include "burstwise/results_grid.h"
#include "burstwise/setup_wizard.h"
#include "burstwise/source_setup.h"
#include "burstwise/test_options.h"
#include "platform/atomic_file.h"
#include "platform/locale_info.h"
#include "platform/run_end.h"
#include "results/run_record.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace burstwise {

// What the test window (frmDoTest) shows and asks while the verification runs.
class TestWindowView : public SourceSetupView {
public:
    virtual void showSerialNumber(const std::string& serialNumber) = 0;
    virtual void showBand(const std::string& name) = 0;
    // "Band:" and "Current Test:" become enabled.
    virtual void enableBandLabels() = 0;
    virtual void enableResultButtons(bool enabled) = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgress(int value) = 0;
    virtual void showGrid(const ResultsGrid& grid) = 0;
    virtual void showVerdict(bool pass) = 0;
    // How the run ended, in words (platform::RunEndText); "" shows nothing.
    virtual void showRunEnd(const std::string& text) = 0;
    // The setup wizard, modal over the window.
    virtual WizardOutcome showSetupWizard(const std::string& serialNumber) = 0;
    // The test options dialog, modal, starting from `selection`; false when it was closed
    // without "&Run Test", which leaves both arguments as they were.
    virtual bool showTestOptions(TestSelection& selection, MeasurementSettings& settings) = 0;
};

struct TestSequenceServices {
    clsVisa& visa;
    platform::Prompter& prompter;
    // The program's one measurement settings; the options dialog changes the iterations.
    MeasurementSettings& settings;
    DelayReferences references;
    platform::LocaleId locale;
    // The local time a run starts at, for the grid.
    std::function<std::tm()> localTime;
    // Where each run's record goes; nothing: no records.
    std::optional<results::RunRecordSettings> records{};
};

enum class RunOutcome { Finished, Cancelled };

// The verification of the one T530 the start-up found (frmDoTest's prepareForTest, runTest and
// tidyUp). The user ending the program in the middle of a wait reaches the caller as
// platform::ProgramEnd, which must still call tidyUp.
class TestSequence {
public:
    TestSequence(TestSequenceServices services, TestWindowView& view);

    // Checks the active test application and switches the test set's amplitude corrections off,
    // keeping the state found. A wrong application, or corrections that could not be read or
    // switched off (the measurements would not be the source's own), is shown and ends the program
    // (platform::ProgramEnd), the corrections put back first.
    void prepareForTest(int number);
    // The run: the wizard (and the options with Shift), the delay calibration, the bands, the
    // verdict. Cancelled when the wizard or the options dialog was closed without starting.
    RunOutcome runTest();
    // Puts the corrections back as prepareForTest found them; nothing when it never read them.
    // Always false.
    bool tidyUp();
    // Saves the grid into `file` ("&Save Results"); once saved, the run's end says where.
    platform::WriteResult saveResults(const std::filesystem::path& file);

    // The name the saved and printed results are proposed under: the serial number and the date the
    // run started, "US44010123-2026-12-14".
    std::string resultsFileStem() const;

    const ResultsGrid& grid() const { return grid_; }
    int failCount() const { return failCount_; }
    const clsVantor& testSet() const { return *testSet_; }
    // How the last run ended, shown until the next one starts; nothing before a run has ended.
    const std::optional<platform::RunEnd>& runEnd() const { return runEnd_; }

    static constexpr const char* kErrorMessage = "Error running tests.  Please check T530 screen and try again";
    static constexpr const char* kNotSaved = "The results have not been saved.";
    static constexpr const char* kCorrectionsNotOff =
        "The test set's amplitude corrections could not be read or switched off, so its measurements would not be "
        "the sources' own. Nothing was measured; check the test set and its connection, and start Burstwise again.";

private:
    // One band, starting with the run's error flag; returns the flag as the band leaves it, and
    // sets `anyError` when any of its steps met one.
    bool runBand(int band, bool error, bool& anyError);
    bool runSource1Tests(int config);
    bool runSource2Tests();
    // Runs the selected tests of `order` until one gives an error; the error of the last one run.
    bool runSelected(std::span<const int> order, const std::function<bool(int test)>& run);
    void stepDone();
    void addInformationRow();
    void calibrateDelays();
    void finish(bool error);
    // Where the record went; nothing when none is kept or it could not be written.
    std::optional<std::filesystem::path> saveRecord(const char* verdict);
    void showRunEnd();

    TestSequenceServices services_;
    TestWindowView& view_;
    const clsVantor* testSet_ = nullptr;
    visa::ViSession vi_ = 0;
    std::optional<int> savedCorrectionState_;
    PowerLevels levels_;
    std::optional<SourceSetup> setup_;
    RunMeasurements measurements_;
    TestSelection selection_;
    ResultsGrid grid_;
    std::string decimalSeparator_;
    std::tm startedAt_{};  // the run's start, as the grid shows it
    int failCount_ = 0;
    int progress_ = 0;
    bool calibrationFailed_ = false;
    std::optional<results::RunRecord> record_;  // of the run going on, when records are kept
    std::optional<platform::RunEnd> runEnd_;
};

}  // namespace burstwise
