#pragma once

#include "burstwise/bbgen_delays.h"
#include "burstwise/measurements.h"
#include "burstwise/source_setup.h"
#include "burstwise/test_sequence.h"
#include "temp_folder.h"
#include "test_bench.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The band index of GSM900 ("PGSM"), the band most tests run.
inline constexpr int kPgsm = 2;

// A T530 running the GSM/GPRS application, found by Burstwise's own search.
sim::T530Config burstwiseTestSet();

// Records what the test window would show while a source is set up.
class RecordingSetupView : public burstwise::SourceSetupView {
public:
    void showTestStatus(const std::string& text) override { statuses.push_back(text); }
    void showMainPower(const std::string& text) override { mainPower = text; }
    void showOffsetPowers(const std::string& offset1, const std::string& offset2) override
    {
        offsets = offset1 + " " + offset2;
    }
    std::vector<std::string> statuses;
    std::string mainPower;
    std::string offsets;
};

struct BurstwiseBench {
    explicit BurstwiseBench(sim::T530Config config = burstwiseTestSet(), double timeScale = 1.0,
                            std::uint32_t seed = BenchSeed());

    // Source 1 of a band set up, its thresholds found and its CW powers measured.
    void prepareSource1(int band);

    TestBench t;
    sim::T530* testSet;
    burstwise::clsVisa visaSession{t.visa, t.prompter, t.clock};
    burstwise::MeasurementSettings settings;
    visa::ViSession vi;
    RecordingSetupView view;
    burstwise::PowerLevels levels;
    burstwise::SourceSetup setup{visaSession, vi, view, levels};
};

// The test window as a run sees it: records what it is shown, answers the wizard and the options
// dialog as a test says.
class RecordingTestWindow : public burstwise::TestWindowView {
public:
    void showTestStatus(const std::string& text) override { statuses.push_back(text); }
    void showMainPower(const std::string&) override {}
    void showOffsetPowers(const std::string&, const std::string&) override {}
    void showSerialNumber(const std::string& serialNumber) override { serial = serialNumber; }
    void showBand(const std::string& name) override { bands.push_back(name); }
    void enableBandLabels() override {}
    void enableResultButtons(bool enabled) override { resultButtons = enabled; }
    void setProgressMaximum(int maximum) override { progressMaximum = maximum; }
    void setProgress(int value) override
    {
        progress = value;
        highestProgress = std::max(highestProgress, value);
    }
    void showGrid(const burstwise::ResultsGrid& grid) override { shownGridRows.push_back(grid.rows()); }
    void showVerdict(bool pass) override { verdict = pass ? "Pass" : "Fail"; }
    void showRunEnd(const std::string& text) override { runEnds.push_back(text); }
    burstwise::WizardOutcome showSetupWizard(const std::string&) override { return wizard; }
    bool showTestOptions(burstwise::TestSelection& selection, burstwise::MeasurementSettings& settings) override
    {
        optionsShown = true;
        if (!options)
            return false;
        selection = *options;
        settings.measIterations = iterations;
        return true;
    }

    burstwise::WizardOutcome wizard{true, false};
    std::optional<burstwise::TestSelection> options;  // nothing: the dialog is closed by its box
    int iterations = 50;
    std::vector<std::string> statuses;
    std::vector<std::string> bands;
    std::string serial;
    std::string verdict;
    std::vector<std::string> runEnds;  // each text the run's end was shown with
    bool resultButtons = false;
    bool optionsShown = false;
    std::vector<int> shownGridRows;  // the grid's rows each time it was shown
    int progressMaximum = -1;
    int progress = -1;
    int highestProgress = 0;
};

// The lines of a results grid, cells separated by "|", trimmed.
std::vector<std::string> GridRows(const burstwise::ResultsGrid& grid);

// Checks every result row of `gridRows` (as GridRows lays them out) whose test has a known truth
// against what the test set's hidden source quality makes it, moved by `shift` where a bench fault
// moves it; the number of rows checked. `onlyTest` limits it to one test's rows.
int ExpectResultsFromTheTruth(const std::vector<std::string>& gridRows, const sim::T530& testSet,
                              const std::string& onlyTest = {}, double shift = 0);

// The rows of the test set's working delay tables: source 1's delay settings and data delays,
// then source 2's.
std::vector<std::vector<double>> ActiveDelayTables(const sim::T530& testSet);

// The test set's stored delay tables hold exactly the reference values.
void ExpectReferenceTables(const sim::T530& testSet, const burstwise::DelayReferences& references);

// The local time the runs on the bench start at: 14 December 2026, 14:05.
std::tm RunStart();

// A Burstwise run on the bench: the test window's sequence with the delivered reference files.
struct SequenceBench {
    // `locale` is the user's, as the program reads it from the system.
    explicit SequenceBench(sim::T530Config config = burstwiseTestSet(), double timeScale = 1.0,
                           std::uint32_t seed = BenchSeed(), std::string locale = "en_US");

    // prepareForTest, runTest and tidyUp, as the start-up calls them.
    burstwise::RunOutcome run();
    // A further run on the same bench, as a second start of the program would make.
    burstwise::TestSequence& newSequence();
    // The lines of the results grid, cells separated by "|", trimmed.
    std::vector<std::string> gridRows() const;
    // The result rows that did not pass, as "source test result" ("1 EPSK RMS EVM Fail").
    std::vector<std::string> failingRows() const;
    std::string correctionState();

    BurstwiseBench b;
    std::string locale;
    RecordingTestWindow window;
    TempFolder data;  // the run records
    // The delay references a new sequence takes; the delivered ones until a test sets others.
    burstwise::DelayReferences references = burstwise::ReadDelayReferences(runtimeDataFolder());
    std::unique_ptr<burstwise::TestSequence> sequence;
};

}  // namespace testing_support
