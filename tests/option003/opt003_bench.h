#pragma once

#include "option003/opt003_runner.h"
#include "test_bench.h"

#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// A T530 with Option 003 and RF Source 2, running the CDMA 2000 application, with the DDC
// calibration files of the download in its catalogue.
sim::T530Config opt003TestSet();

// A report line laid out in the measurement columns (not a heading).
bool IsMeasurementLine(const std::string& line);

// What the runner's window would show, recorded.
class RecordingRunView : public option003::Opt003RunView {
public:
    void showResult(const std::string& text) override { shown = text; }
    int linesThatFit() const override { return fit; }
    void setCounts(int measurements, int failures) override
    {
        shownMeasurements = measurements;
        shownFailures = failures;
    }
    void setStatus(long state) override
    {
        statuses.push_back(state);
        events.push_back("status " + std::to_string(state));
    }
    void setStatusCaption(const std::string& text) override
    {
        caption = text;
        captions.push_back(text);
        events.push_back("caption " + text);
    }
    void showLoopPass(int pass) override { loopPasses.push_back(pass); }
    void hideLoop() override { loopHidden = true; }
    void running() override { ++runs; }
    void showPaused(bool paused) override { pausedShown = paused; }
    void stopped() override { ++stops; }
    void printReport() override { ++prints; }
    std::optional<std::filesystem::path> saveReport(const std::string& text) override
    {
        saved.push_back(text);
        return savedAs;
    }
    void showWaitingForTestSet(bool waiting) override
    {
        if (waiting)
            ++testSetWaits;
        waitingForTestSet = waiting;
    }
    void showRunEnd(const std::optional<platform::RunEnd>& end) override { runEnds.push_back(end); }

    int fit = 10;
    std::string shown;
    int shownMeasurements = -1;
    int shownFailures = -1;
    std::vector<long> statuses;
    std::string caption;
    std::vector<std::string> captions;
    std::vector<std::string> events;  // statuses and captions in the order shown
    std::vector<int> loopPasses;
    bool loopHidden = false;
    int runs = 0;
    bool pausedShown = false;
    int stops = 0;
    int prints = 0;
    std::vector<std::string> saved;
    std::optional<std::filesystem::path> savedAs;  // where a save says the report went
    int testSetWaits = 0;
    bool waitingForTestSet = false;
    std::vector<std::optional<platform::RunEnd>> runEnds;  // as the status line was given them
};

// A simulated Option 003 bench with the runner and everything around it, as the window uses it.
struct Opt003Bench {
    // `locale` and `decimalSeparator` are the user's, as the window reads them from the system.
    explicit Opt003Bench(sim::T530Config config = opt003TestSet(), double timeScale = 1.0,
                         std::uint32_t seed = BenchSeed(), std::string locale = "C", std::string decimalSeparator = ".");

    // Runs the given tests once (RunTests), from a fresh report.
    void run(std::initializer_list<std::size_t> tests);
    // The report lines that hold a measurement (those laid out in the report's columns).
    std::vector<std::string> measurementLines() const;
    std::vector<std::string> failingLines() const;
    // The measurement lines with the title of the test's block each stands in.
    struct BlockLine {
        std::string block;
        std::string line;
    };
    std::vector<BlockLine> measurementLinesByBlock() const;
    // How many failing lines each test's block of the report holds, by the block's title.
    std::map<std::string, int> failuresByBlock() const;
    // Commands and queries the test set was sent, in order, without the "syst:err?" and "*cls"
    // that follow each.
    std::vector<std::string> testSetWrites() const;

    TestBench bench;
    sim::T530* testSet = nullptr;
    std::string locale;
    std::string decimalSeparator;
    shell::ResultLines resultLines;
    bool factoryFeatures = false;
    option003::clsResultHandler handler{bench.prompter, factoryFeatures, locale};
    option003::PathLossFactors pathLoss;
    option003::Opt003Context context{bench.gpib,   bench.record, bench.prompter, bench.clock,
                                     resultLines,  handler,      pathLoss,       runtimeDataFolder(),
                                     locale,       decimalSeparator, {},         {},
                                     {},           {}};
    shell::RunFlags flags;
    RecordingRunView view;
    option003::Opt003Controls controls;
    option003::Opt003Runner runner{{context, flags, [] {
                                        std::tm t{};
                                        t.tm_year = 126;
                                        t.tm_mon = 11;
                                        t.tm_mday = 13;
                                        t.tm_hour = 9;
                                        t.tm_min = 5;
                                        t.tm_sec = 7;
                                        return t;
                                    }},
                                   view, controls};
};

}  // namespace testing_support
