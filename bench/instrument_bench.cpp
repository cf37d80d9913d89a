// The program's own cost of cmd, Query and Check, measured on the simulated bench so that no
// instrument time is included: what remains is the layer, the VISA backend and the bench model.
#include "simulated_bench.h"

#include <benchmark/benchmark.h>

namespace {

using Bench = benchmarks::SimulatedBench;

void BM_Cmd(benchmark::State& state)
{
    Bench b;
    for (auto _ : state) {
        b.gpib.cmd(instrument::kTestSet, "pl13:stat:rfs1:lev:rf on");
        b.bench.transcript().clear();
    }
}
BENCHMARK(BM_Cmd)->Unit(benchmark::kMicrosecond);

void BM_Query(benchmark::State& state)
{
    Bench b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.gpib.Query(instrument::kTestSet, "syst:curr:ta:mod?"));
        b.bench.transcript().clear();
    }
}
BENCHMARK(BM_Query)->Unit(benchmark::kMicrosecond);

void BM_CheckThirtyInstruments(benchmark::State& state)
{
    Bench b(benchmarks::testSetConfig(), 27);
    for (auto _ : state) {
        b.record.TAInfoRead = false;
        benchmark::DoNotOptimize(b.gpib.Check());
        b.bench.transcript().clear();
    }
}
BENCHMARK(BM_CheckThirtyInstruments)->Unit(benchmark::kMicrosecond);

// A sweep as the calibration runs do it: set the source's frequency, tell the meter, measure and
// fetch, 10,000 times through cmd and Query.
void BM_SweepSetFrequencyReadMeter(benchmark::State& state)
{
    Bench b;
    b.gpib.cmd(instrument::kTestSet, "pl13:stat:rfs1:lev:rf on");
    for (auto _ : state) {
        for (int point = 0; point < 10000; ++point) {
            const std::string megahertz = std::to_string(400 + point % 2300);
            b.gpib.cmd(instrument::kTestSet, "pl13:stat:rfs1:freq " + megahertz + "000000");
            b.gpib.cmd(instrument::kPowerMeter, "freq " + megahertz + " mhz");
            b.gpib.cmd(instrument::kPowerMeter, "init1:imm");
            benchmark::DoNotOptimize(b.gpib.Query(instrument::kPowerMeter, "fetc?"));
            if (point % 100 == 0)
                b.bench.transcript().clear();
        }
    }
}
BENCHMARK(BM_SweepSetFrequencyReadMeter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
