#pragma once

#include "instrument/gpib.h"
#include "platform/clock.h"
#include "platform/metrology_settings.h"
#include "platform/prompter.h"
#include "results/ui/certificate_printing.h"
#include "shell/choice_rules.h"
#include "shell/run_flags.h"
#include "shell/task_host.h"

#include <filesystem>
#include <functional>

namespace powermeter {

struct PowerMeterTaskServices {
    instrument::clsGPIB& gpib;
    instrument::InstrumentRecord& record;
    platform::Prompter& prompter;
    platform::Clock& clock;
    shell::RunFlags& flags;
    shell::ChoiceRules& selector;
    shell::TaskHost& tasks;
    std::filesystem::path programFolder;   // the delivered data
    std::filesystem::path writableFolder;  // where the pass/fail log, saved reports and records go
    platform::MetrologySettings metrology;  // the bench's standards and what its sensors are uncertain by
    results::CertificatePrinting* certificates = nullptr;  // the program session's
};

// Plugs the power meter verification window into the task selector. A verification that passed
// with "Run Source Cal" ticked too hands over to the calibration control panel.
void ProvidePowerMeterTask(shell::TaskHost& tasks, PowerMeterTaskServices services);

}  // namespace powermeter
