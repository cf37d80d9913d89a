#pragma once

#include "platform/clock.h"
#include "platform/settings.h"
#include "visa/visa.h"

#include <memory>

namespace visa {

// The backend the settings file names: the system's VISA library, or the simulated bench built
// from its description file (whose mistakes throw platform::IniError).
std::unique_ptr<Visa> openBackend(const platform::AppSettings& settings, const platform::Clock& clock);

}  // namespace visa
