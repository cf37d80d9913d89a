#pragma once

#include "instrument/gpib.h"
#include "platform/clock.h"
#include "platform/scripted_prompter.h"
#include "query_watch.h"
#include "sim/sim_bench.h"
#include "test_bench.h"
#include "visa/threaded_visa.h"

namespace testing_support {

// The standard bench as the program drives it: every call on the program's own I/O thread while
// the caller waits through `clock`'s event pump, and the instruments keeping their time on that
// same clock. With a real clock an instrument's 40 s time-out lasts 40 s, so a test can see that
// something ends it sooner; `visa.pending()` tells it which query is being waited for.
struct ThreadedBench {
    explicit ThreadedBench(platform::Clock& clock, sim::BenchOptions options = {.seed = BenchSeed()});

    sim::SimBench bench;
    visa::ThreadedVisa ioThread;
    QueryWatch visa{ioThread};
    platform::ScriptedPrompter prompter{"Linkwright"};
    instrument::InstrumentRecord record;
    instrument::clsGPIB gpib;
};

}  // namespace testing_support
