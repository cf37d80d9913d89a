/*
 * Builds a simulated instrument bus and puts the instrument layer on top of it, so benchmarks run
 * without hardware. Calls go from the instrument layer through the simulated VISA to the bench,
 * and both ends share one manual clock. The constructor first fills the bench, then runs the check
 * over it.
 */
#pragma once

#include "instrument/gpib.h"
#include "platform/manual_clock.h"
#include "platform/scripted_prompter.h"
#include "sim/generic_instrument.h"
#include "sim/power_meter.h"
#include "sim/signal_generator.h"
#include "sim/sim_visa.h"
#include "sim/t530.h"

#include <filesystem>
#include <string>

namespace benchmarks {

// A test set with one test application and the level-loss files of RF Source 1.
inline sim::T530Config testSetConfig(sim::LevelLossContents levelLoss = sim::LevelLossContents::Factory)
{
    sim::T530Config config;
    config.calibrationFiles = {"rfsrc1_level_sys_loss", "rfsrc1_aux_level_sys_loss"};
    config.levelLoss = levelLoss;
    config.testApplications = {{"K3101A", "A.10.60", "GSM Mobile Test"}};
    // Names the one entry listed above by its first field, so change the two together.
    config.activeTestApplication = "K3101A";
    return config;
}

// The three instruments and `others` instruments the program does not use, on the test clock,
// found by Check.
struct SimulatedBench {
    explicit SimulatedBench(sim::T530Config testSet = testSetConfig(), int others = 0)
    {
        bench.add("GPIB0::13::INSTR",
                  std::make_unique<sim::PowerMeter>(bench.context(), "Vantor Instruments,VP4418,MY1,A1"));
        bench.add("GPIB0::14::INSTR", std::make_unique<sim::T530>(bench.context(), std::move(testSet)));
        bench.add("GPIB0::19::INSTR",
                  std::make_unique<sim::SignalGenerator>(bench.context(), "Vantor Instruments,VG4433,US1,B"));
        // With `others` = 2 this adds GPIB1::0::INSTR as DMM0 and GPIB1::1::INSTR as DMM1; board 1
        // keeps them clear of addresses 13, 14 and 19 on board 0. Zero adds none.
        for (int i = 0; i < others; ++i)
            bench.add("GPIB1::" + std::to_string(i) + "::INSTR",
                      std::make_unique<sim::GenericInstrument>(bench.context(),
                                                               "Other Maker,DMM" + std::to_string(i) + ",1,1"));
        gpib.Check();
    }

    // Declaration order matters from here on: members are built top to bottom and destroyed in
    // reverse, and the later ones are constructed from the earlier ones.
    platform::ManualClock clock;
    sim::SimBench bench{clock, {}};
    sim::SimVisa visa{bench};
    platform::ScriptedPrompter prompter;
    instrument::InstrumentRecord record;
    instrument::clsGPIB gpib{visa, prompter, clock, record, std::filesystem::path(LINKWRIGHT_RUNTIME_DATA_DIR) / "InstrInfo.txt"};
};

}  // namespace benchmarks
