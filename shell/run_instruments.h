#pragma once

#include "instrument/gpib.h"
#include "instrument/instrument_record.h"
#include "platform/run_instruments.h"

namespace shell {

// The instruments a runner's record names, as the bus check found them: the test set with its
// options, the power meter with the sensor on it, and the generator when the run uses it.
platform::RunInstruments FoundInstruments(const instrument::InstrumentRecord& found, instrument::clsGPIB& gpib,
                                         bool generatorTakesPart);

}  // namespace shell
