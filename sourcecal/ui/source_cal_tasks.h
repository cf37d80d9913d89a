#pragma once

#include "instrument/gpib.h"
#include "platform/clock.h"
#include "platform/process_starter.h"
#include "platform/prompter.h"
#include "platform/settings.h"
#include "results/ui/certificate_printing.h"
#include "shell/choice_rules.h"
#include "shell/run_flags.h"
#include "shell/task_host.h"

#include <filesystem>

namespace sourcecal {

// What the source calibration's windows take from the program around them.
struct SourceCalTaskServices {
    instrument::clsGPIB& gpib;
    instrument::InstrumentRecord& record;
    platform::Prompter& prompter;
    platform::Clock& clock;
    shell::RunFlags& flags;
    shell::ChoiceRules& selector;
    shell::CalPanelSelection& selection;
    platform::ProcessStarter& starter;
    const platform::AppSettings& settings;
    std::filesystem::path programFolder;   // the delivered data
    std::filesystem::path writableFolder;  // where records, backups and verification reports go
    results::CertificatePrinting* certificates = nullptr;  // the program session's
};

// Plugs the calibration control panel, the calibration file installer and the diagnostic self
// test's login into the task selector. Each opener shows its window and returns when the window
// hands back to the selector.
void ProvideSourceCalTasks(shell::TaskHost& tasks, SourceCalTaskServices services);

}  // namespace sourcecal
