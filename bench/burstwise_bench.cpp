// What Burstwise's own code costs per measurement step of a run: a whole default verification
// (five bands, 115 steps, the baseband delay comparison) on the simulated bench, the bench's SCPI
// parsing and physics included, beside the instrument time the same step takes on the bench.
#include "burstwise/test_sequence.h"
#include "platform/manual_clock.h"
#include "platform/scripted_prompter.h"
#include "sim/sim_bench.h"
#include "sim/sim_visa.h"
#include "sim/t530.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace burstwise;

// Takes the place of the test window: it drops what the run shows and keeps the step count and the
// verdict, which the benchmark reads after the run.
class QuietWindow : public TestWindowView {
public:
    void showTestStatus(const std::string&) override {}
    void showMainPower(const std::string&) override {}
    void showOffsetPowers(const std::string&, const std::string&) override {}
    void showSerialNumber(const std::string&) override {}
    void showBand(const std::string&) override {}
    void enableBandLabels() override {}
    void enableResultButtons(bool) override {}
    void setProgressMaximum(int) override {}
    // Zero is ignored, so resetting the progress does not lose the count: after 114, 115 and 0,
    // steps is still 115.
    void setProgress(int value) override { steps = value > 0 ? value : steps; }
    void showGrid(const ResultsGrid&) override {}
    void showVerdict(bool pass) override { passed = pass; }
    void showRunEnd(const std::string&) override {}
    // Answers at once, so the run never waits for a user.
    WizardOutcome showSetupWizard(const std::string&) override { return {true, false}; }
    bool showTestOptions(TestSelection&, MeasurementSettings&) override { return false; }
    int steps = 0;
    bool passed = false;
};

sim::T530Config egprsTestSet()
{
    sim::T530Config config;
    config.testApplications = {{"K3107A", "A.02.20", "GSM/GPRS Mobile Test"}};
    // Names the application listed above; change the two together.
    config.activeTestApplication = "K3107A";
    return config;
}

// Everything in the loop body is timed, so building and taking down the bench counts towards the
// cost per step.
void BM_BurstwiseRunOnTheSimulatedBench(benchmark::State& state)
{
    int steps = 0;
    double instrumentMs = 0;
    for (auto _ : state) {
        // Each pass has its own clock, so adding nowMs() at the end does not count an earlier run
        // again.
        platform::ManualClock clock;
        sim::SimBench bench{clock, {}};
        bench.add("GPIB0::14::INSTR", std::make_unique<sim::T530>(bench.context(), egprsTestSet()));
        sim::SimVisa visa{bench};
        platform::ScriptedPrompter prompter{"Burstwise"};
        clsVisa visaSession(visa, prompter, clock);
        // Goes before prepareForTest, as in the program, where the search supplies the test set's
        // number.
        visaSession.seekT530s();
        MeasurementSettings settings;
        QuietWindow window;
        TestSequence sequence({visaSession, prompter, settings,
                               ReadDelayReferences(std::filesystem::path(LINKWRIGHT_RUNTIME_DATA_DIR)), "C",
                               [] { return std::tm{}; }},
                              window);
        sequence.prepareForTest(0);
        sequence.runTest();
        sequence.tidyUp();
        // A failed run is reported as an error, so its time is not taken for that of a full
        // verification.
        if (!window.passed)
            state.SkipWithError("the run on the healthy bench did not pass");
        steps += window.steps;
        instrumentMs += static_cast<double>(clock.nowMs());
    }
    // A rate, inverted, gives seconds per step: 230 steps in 0.46 s are 500 a second, shown as
    // 0.002.
    state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // This is time on the simulated clock: 230,000 ms over 230 steps gives 1 s per step.
    state.counters["instrument_s_per_step"] = instrumentMs / 1000.0 / steps;
}
BENCHMARK(BM_BurstwiseRunOnTheSimulatedBench)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
