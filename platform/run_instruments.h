#pragma once

#include <string>

namespace platform {

// Who took part in a run, as the instruments identified themselves: what the bus check finds and
// what a run's record and certificate keep.
struct RunInstruments {
    std::string testSetModel;
    std::string testSetSerial;
    std::string testSetFirmware;
    std::string testSetOptions;
    std::string powerMeter;  // its "*idn?" reply; empty when the run used none
    std::string sensor;      // model and serial number
    std::string generator;   // its "*idn?" reply

    bool operator==(const RunInstruments&) const = default;
};

// The identities as the instruments' "*idn?" replies give them ("maker,model,serial,firmware")
// and the sensor as "<model> <serial>"; an instrument that took no part is "".
RunInstruments InstrumentsFromIdentities(const std::string& testSet, const std::string& testSetOptions,
                                         const std::string& powerMeter, const std::string& sensor,
                                         const std::string& generator);

}  // namespace platform
