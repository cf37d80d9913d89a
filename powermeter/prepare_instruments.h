#pragma once

#include "instrument/gpib.h"
#include "platform/prompter.h"

#include <optional>
#include <string>

namespace powermeter {

// The test set's model text for an active application (5 characters of its model from the
// second, "K3101") and active format; nothing for an application this program does not know.
std::optional<std::string> ModelText(const std::string& application, const std::string& applicationModel,
                                     const std::string& activeFormat);

// Whether "calthermnull" adjusts the thermal detector's null for this application (6 characters,
// "K3103B") and revision number.
bool ThermalNullNeeded(const std::string& application, double revisionNumber);

// PrepareInstruments: reads the active test application and format, replaces the test set's
// InstrModel by its model text, and tells the user which instruments are missing. True when the
// power meter, the signal generator and a supported test set are all there.
bool PrepareInstruments(instrument::clsGPIB& gpib, instrument::InstrumentRecord& record,
                        platform::Prompter& prompter);

}  // namespace powermeter
