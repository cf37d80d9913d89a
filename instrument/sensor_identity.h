#pragma once

#include "instrument/gpib.h"

#include <string>

namespace instrument {

// The sensor on the power meter as "<model> <serial number>": only asked, never required, so a
// meter that cannot name its sensor gives "".
std::string SensorIdentity(clsGPIB& gpib);

}  // namespace instrument
