/*
 * Turns the application settings into one ready Visa object, so callers need not know which
 * backend is behind it.
 */
#include "visa/backend_choice.h"

#include "platform/ini_file.h"
#include "sim/bench_file.h"
#include "sim/sim_visa.h"
#include "visa/system_visa.h"

namespace visa {

std::unique_ptr<Visa> openBackend(const platform::AppSettings& settings, const platform::Clock& clock)
{
    if (settings.visaBackend == platform::VisaBackend::System)
        return std::make_unique<SystemVisa>(settings.visaLibrary);
    // Checked before loading, so a missing entry is reported as a settings mistake.
    if (settings.simulatedBench.empty())
        throw platform::IniError("settings", 0, "the simulated backend needs a Bench file");
    return std::make_unique<sim::SimVisa>(sim::loadBench(settings.simulatedBench, clock));
}

}  // namespace visa
