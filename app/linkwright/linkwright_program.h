#pragma once

#include "app/program_setup.h"
#include "instrument/gpib.h"
#include "instrument/instr_info.h"
#include "platform/clock.h"
#include "platform/process_starter.h"
#include "platform/program_folders.h"
#include "platform/prompter.h"
#include "results/ui/certificate_printing.h"
#include "shell/choices_controller.h"
#include "shell/run_flags.h"
#include "shell/task_host.h"
#include "shell/ui/frm_choices.h"

#include <memory>

namespace app {

// Linkwright put together around its task selector: the settings, the I/O trace, the VISA
// backend they choose and every task window, reading delivered data from `folders.readOnly` and
// writing only into `folders.writable`. A mistake in the settings or the bench file is shown and
// ends the program (platform::ProgramEnd) while it is put together.
class LinkwrightProgram {
public:
    LinkwrightProgram(shell::frmChoices& window, const platform::ProgramFolders& folders, platform::Prompter& prompter,
                      platform::Clock& clock, platform::ProcessStarter& starter, IoThread ioThread);

    // Identifies the instruments and shows the selector, as a handler of its window.
    void start() { window_.start(); }
    shell::TaskHost& tasks() { return tasks_; }
    shell::ChoicesController& controller() { return controller_; }
    // The backend the settings chose, as the trace sees it.
    visa::Visa& bus() { return *visa_; }

private:
    shell::frmChoices& window_;
    platform::AppSettings settings_;
    std::unique_ptr<visa::IoTrace> trace_;
    std::unique_ptr<visa::Visa> visa_;
    BusReleasingStarter starter_;
    instrument::InstrumentRecord record_;
    instrument::clsGPIB gpib_;
    shell::TaskHost tasks_;
    shell::CalPanelSelection selection_;
    shell::RunFlags flags_;
    shell::ChoicesController controller_;
    results::CertificatePrinting certificates_;
};

}  // namespace app
