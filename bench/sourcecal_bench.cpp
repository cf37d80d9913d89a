// The program's own cost of a source calibration and the verification after it, on the simulated
// bench with every wait skipped: what remains is the run logic, the instrument layer and the
// bench model. The calibration table grows from 10 to 1000 frequencies.
#include "no_run_window.h"
#include "shell/run_flags.h"
#include "simulated_bench.h"
#include "sourcecal/calibration_run.h"
#include "sourcecal/verification_run.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

namespace {

// `count` whole frequencies in MHz, rising from 300 to 2800.
sourcecal::CalFrequencies frequencies(int count)
{
    sourcecal::CalFrequencies table;
    for (int i = 0; i < count; ++i)
        table.lines.push_back(std::to_string(300 + std::lround(2500.0 * i / (count - 1))));
    return table;
}

// A test set with generic level-loss data, so the calibration has something to correct.
struct Bench : benchmarks::SimulatedBench {
    Bench() : SimulatedBench(benchmarks::testSetConfig(sim::LevelLossContents::Generic)) {}

    sourcecal::SourceCalServices services() { return {gpib, prompter, clock, flags, ".", nullptr, nullptr}; }

    shell::RunFlags flags;
    benchmarks::NoRunWindow window;
};

void BM_CalibrationAndVerification(benchmark::State& state)
{
    const sourcecal::CalFrequencies table = frequencies(static_cast<int>(state.range(0)));
    const std::filesystem::path reports = std::filesystem::temp_directory_path() / "linkwright-sourcecal-bench";
    std::filesystem::create_directories(reports);
    std::size_t transactions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<Bench>();
        b->bench.transcript().clear();
        state.ResumeTiming();

        sourcecal::CalibrationRun calibration(b->services(), b->window, table);
        if (calibration.RunCalibration(1, sourcecal::kRfInOut) != sourcecal::RunOutcome::Completed) {
            state.SkipWithError("the calibration did not complete");
            break;
        }
        sourcecal::VerificationRun verification(b->services(), b->window, reports, [] { return std::tm{}; });
        verification.Load();
        if (verification.RunVerify(1, sourcecal::kRfInOut) != sourcecal::RunOutcome::Completed) {
            state.SkipWithError("the verification did not complete");
            break;
        }

        state.PauseTiming();
        transactions = b->bench.transcript().events().size();
        b.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(reports);
    state.counters["bus_events"] = static_cast<double>(transactions);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CalibrationAndVerification)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
