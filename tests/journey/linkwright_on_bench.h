#pragma once

#include "app/linkwright/linkwright_program.h"
#include "delivered_program.h"
#include "engineer.h"
#include "platform/scripted_prompter.h"
#include "platform/ui/wait_indicator.h"
#include "sim/sim_bench.h"
#include "sim/t530.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace journey {

// Linkwright put together as its main does, on the simulated bench of its delivered settings,
// with a scripted prompter, the test clock and the wait window, in a DeliveredProgram's folders.
class LinkwrightOnBench {
public:
    LinkwrightOnBench();
    ~LinkwrightOnBench();
    LinkwrightOnBench(const LinkwrightOnBench&) = delete;
    LinkwrightOnBench& operator=(const LinkwrightOnBench&) = delete;

    shell::frmChoices& selector() { return *selector_; }
    app::LinkwrightProgram& program() { return *program_; }
    sim::SimBench& bench();
    sim::T530& testSet();
    // Every message the program sent the test set while it was restarting (off the bus for it).
    const std::vector<std::string>& sentWhileRestarting() const { return sentWhileRestarting_; }
    const std::filesystem::path& programFolder() const { return folders_.programFolder(); }

    static constexpr const char* kTestSetResource = "GPIB0::14::INSTR";

    ProgramClock clock;
    platform::ScriptedPrompter prompter{"Linkwright"};
    platform::WaitIndicator waitIndicator;

private:
    struct NoCompanion : platform::ProcessStarter {
        bool start(const std::filesystem::path&) override { return true; }
    };

    DeliveredProgram folders_;
    NoCompanion starter_;
    std::unique_ptr<shell::frmChoices> selector_;
    std::unique_ptr<app::LinkwrightProgram> program_;
    std::vector<std::string> sentWhileRestarting_;
};

// Records what a bench's bus sends a test set while it is off the bus for a restart.
void WatchForMessagesToARestartingTestSet(sim::SimBench& bench, const std::string& resource,
                                          std::vector<std::string>& sent);

}  // namespace journey
