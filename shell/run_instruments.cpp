/*
 * Collects the identities for a run's record; an instrument that was not found, or a generator
 * that takes no part, is given as an empty string.
 */
#include "shell/run_instruments.h"

#include "instrument/sensor_identity.h"

namespace shell {

platform::RunInstruments FoundInstruments(const instrument::InstrumentRecord& found, instrument::clsGPIB& gpib,
                                         bool generatorTakesPart)
{
    using instrument::kPowerMeter;
    // The sensor is asked for over the bus only when its power meter was found.
    const auto identity = [&found](int instrument) {
        return found.InstrFound[instrument] ? found.InstrIdentity[instrument] : std::string();
    };
    return platform::InstrumentsFromIdentities(
        identity(instrument::kTestSet), found.TestSetOptions, identity(kPowerMeter),
        found.InstrFound[kPowerMeter] ? instrument::SensorIdentity(gpib) : std::string(),
        generatorTakesPart ? identity(instrument::kSignalGenerator) : std::string());
}

}  // namespace shell
