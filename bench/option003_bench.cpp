// The Option 003 runner's own cost per result: judging a measurement, laying out its report
// line and refreshing the window after it (the last lines that fit, the counts, the events),
// without the instruments' time. Once with the window left out, once with the real window
// painted offscreen. Then each of the demodulation, level accuracy and waveform quality tests
// whole on the simulated bench, its dialogue and the bench's physics included, per result.
#include "option003/ui/frm_run.h"
#include "simulated_bench.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kResults = 10000;

// A view that keeps only what the window would be given.
class QuietView : public option003::Opt003RunView {
public:
    void showResult(const std::string& text) override { shownBytes = text.size(); }
    int linesThatFit() const override { return 30; }
    void setCounts(int, int) override {}
    void setStatus(long) override {}
    void setStatusCaption(const std::string&) override {}
    void showLoopPass(int) override {}
    void hideLoop() override {}
    void running() override {}
    void showPaused(bool) override {}
    void stopped() override {}
    void printReport() override {}
    std::optional<std::filesystem::path> saveReport(const std::string&) override { return std::nullopt; }
    void showWaitingForTestSet(bool) override {}
    void showRunEnd(const std::optional<platform::RunEnd>&) override {}
    std::size_t shownBytes = 0;
};

// What a run holds around its results: the judge, the report buffer, the runner's context.
struct RunnerAround {
    explicit RunnerAround(sim::T530Config testSet = benchmarks::testSetConfig()) : instruments(std::move(testSet)) {}

    benchmarks::SimulatedBench instruments;
    shell::ResultLines resultLines;
    bool factoryFeatures = false;
    option003::clsResultHandler handler{instruments.prompter, factoryFeatures, "C"};
    option003::PathLossFactors pathLoss;
    option003::Opt003Context context{instruments.gpib, instruments.record, instruments.prompter, instruments.clock,
                                     resultLines, handler, pathLoss, LINKWRIGHT_RUNTIME_DATA_DIR, "C", ".", {}, {}, {}, {}};
    shell::RunFlags flags;

    // One pass of `kResults` measurements as the tests report them, each followed by PostResult.
    void postResults()
    {
        resultLines.reset();
        handler.ClearCounts();
        handler.ClearAllCounts();
        for (int i = 0; i < kResults; ++i) {
            const std::string value = std::to_string(i % 100 - 50) + ".0125";
            resultLines.add(handler.GetResults("Fast Det Power, " + std::to_string(400 + i % 1800) + " MHz, -10 dBm",
                                               value, "-0.25", "0.25", "dB", false));
            context.postResult();
        }
    }
};

void BM_TenThousandResultsJudgedReportedAndRefreshed(benchmark::State& state)
{
    RunnerAround around;
    QuietView view;
    option003::Opt003Controls controls;
    option003::Opt003Runner runner({around.context, around.flags, [] { return std::tm{}; }}, view, controls);
    for (auto _ : state) {
        around.postResults();
        benchmark::DoNotOptimize(view.shownBytes);
    }
    state.counters["per_result"] =
        benchmark::Counter(kResults, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["failures"] = around.handler.Fail();
}
BENCHMARK(BM_TenThousandResultsJudgedReportedAndRefreshed)->Unit(benchmark::kMillisecond);

void BM_TenThousandResultsThroughTheWindow(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "option003_bench";
    static char* argv[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication application(argc, argv);
    RunnerAround around;
    // The window's events run at each refresh, as the real clock lets them.
    around.instruments.clock.onPump([] { QApplication::processEvents(); });
    option003::frmRun window({{around.context, around.flags, [] { return std::tm{}; }},
                              around.factoryFeatures,
                              nullptr,
                              {},
                              {}});
    window.show();
    for (auto _ : state) {
        around.postResults();
        benchmark::DoNotOptimize(window.txtResult()->document()->blockCount());
    }
    state.counters["per_result"] =
        benchmark::Counter(kResults, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TenThousandResultsThroughTheWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

// A test set with Option 003, the level factors and the two applications the tests need.
sim::T530Config optionTestSet()
{
    sim::T530Config config = benchmarks::testSetConfig();
    config.options = "003 Omniloop";
    config.calibrationFiles.push_back("lss_digital_level_factors");
    config.testApplications = {{"K3103B", "A.07.20", "CDMA 2000 Mobile Test"}, {"K3104A", "A.02.60", "WCDMA Mobile Test"}};
    config.activeTestApplication = "K3103B";
    return config;
}

// The results one pass of each test reports.
int resultsOf(std::size_t test)
{
    constexpr int results[] = {0, 0, 0, 0, 18, 9, 9, 12, 20, 18};
    return results[test];
}

void BM_LaterTestOnTheSimulatedBench(benchmark::State& state)
{
    const auto test = static_cast<std::size_t>(state.range(0));
    RunnerAround around(optionTestSet());
    QuietView view;
    option003::Opt003Controls controls;
    option003::Opt003Runner runner({around.context, around.flags, [] { return std::tm{}; }}, view, controls);
    controls.selected[option003::kPathLossTest] = true;
    runner.RunTests();
    controls.selected = {};
    controls.selected[test] = true;
    for (auto _ : state) {
        runner.RunTests();
        benchmark::DoNotOptimize(view.shownBytes);
    }
    state.SetLabel(option003::TestNames[test]);
    state.counters["per_result"] = benchmark::Counter(resultsOf(test), benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_LaterTestOnTheSimulatedBench)->DenseRange(4, 9)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
