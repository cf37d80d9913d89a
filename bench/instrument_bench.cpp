// The program's own cost of cmd, Query and Check, measured on the simulated bench so that no
// instrument time is included: what remains is the layer, the VISA backend and the bench model.
#include "instrument/gpib.h"
#include "platform/manual_clock.h"
#include "platform/scripted_prompter.h"
#include "sim/generic_instrument.h"
#include "sim/power_meter.h"
#include "sim/signal_generator.h"
#include "sim/sim_visa.h"
#include "sim/t530.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

sim::T530Config testSetConfig()
{
    sim::T530Config config;
    config.calibrationFiles = {"rfsrc1_level_sys_loss", "rfsrc1_aux_level_sys_loss"};
    config.testApplications = {{"K3101A", "A.10.60", "GSM Mobile Test"}};
    config.activeTestApplication = "K3101A";
    return config;
}

// A bench with the three instruments and `others` instruments the program does not use.
struct Bench {
    explicit Bench(int others)
    {
        bench.add("GPIB0::13::INSTR",
                  std::make_unique<sim::PowerMeter>(bench.context(), "Vantor Instruments,VP4418,MY1,A1"));
        bench.add("GPIB0::14::INSTR", std::make_unique<sim::T530>(bench.context(), testSetConfig()));
        bench.add("GPIB0::19::INSTR",
                  std::make_unique<sim::SignalGenerator>(bench.context(), "Vantor Instruments,VG4433,US1,B"));
        for (int i = 0; i < others; ++i)
            bench.add("GPIB1::" + std::to_string(i) + "::INSTR",
                      std::make_unique<sim::GenericInstrument>(bench.context(),
                                                               "Other Maker,DMM" + std::to_string(i) + ",1,1"));
        gpib.Check();
    }

    platform::ManualClock clock;
    sim::SimBench bench{clock, {}};
    sim::SimVisa visa{bench};
    platform::ScriptedPrompter prompter;
    instrument::InstrumentRecord record;
    instrument::clsGPIB gpib{visa, prompter, record, std::filesystem::path(LINKWRIGHT_RUNTIME_DATA_DIR) / "InstrInfo.txt"};
};

void BM_Cmd(benchmark::State& state)
{
    Bench b(0);
    for (auto _ : state) {
        b.gpib.cmd(instrument::kTestSet, "pl13:stat:rfs1:lev:rf on");
        b.bench.transcript().clear();
    }
}
BENCHMARK(BM_Cmd)->Unit(benchmark::kMicrosecond);

void BM_Query(benchmark::State& state)
{
    Bench b(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.gpib.Query(instrument::kTestSet, "syst:curr:ta:mod?"));
        b.bench.transcript().clear();
    }
}
BENCHMARK(BM_Query)->Unit(benchmark::kMicrosecond);

void BM_CheckThirtyInstruments(benchmark::State& state)
{
    Bench b(27);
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
    Bench b(0);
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
