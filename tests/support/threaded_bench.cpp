/*
 * Wires the GPIB object to the query watch over the I/O thread, then puts the standard instruments
 * on the bench.
 */
#include "threaded_bench.h"

#include "sim/sim_visa.h"

namespace testing_support {

ThreadedBench::ThreadedBench(platform::Clock& clock, sim::BenchOptions options)
    : bench(clock, options),
      ioThread(std::make_unique<sim::SimVisa>(bench), clock),
      gpib(visa, prompter, clock, record, runtimeDataFolder() / "InstrInfo.txt")
{
    AddStandardBench(bench);
}

}  // namespace testing_support
