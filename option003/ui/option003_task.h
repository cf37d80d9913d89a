#pragma once

#include "instrument/gpib.h"
#include "platform/clock.h"
#include "platform/metrology_settings.h"
#include "platform/prompter.h"
#include "results/ui/certificate_printing.h"
#include "shell/run_flags.h"
#include "shell/task_host.h"

#include <filesystem>

namespace option003 {

struct Option003TaskServices {
    instrument::clsGPIB& gpib;
    instrument::InstrumentRecord& record;
    platform::Prompter& prompter;
    platform::Clock& clock;
    shell::RunFlags& flags;
    std::filesystem::path programFolder;   // the delivered data
    std::filesystem::path writableFolder;  // where saved reports and run records go
    platform::MetrologySettings metrology;  // the bench's standards and what its sensors are uncertain by
    results::CertificatePrinting* certificates = nullptr;  // the program session's
};

// Plugs the Option 003 runner into the task selector. The result handler's counts, the
// path-loss factors and the factory features live as long as the program, as the later tests and
// runs rely on them.
void ProvideOption003Task(shell::TaskHost& tasks, Option003TaskServices services);

}  // namespace option003
