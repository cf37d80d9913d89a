#pragma once

#include "app/linkwright/linkwright_program.h"
#include "engineer.h"
#include "platform/scripted_prompter.h"
#include "platform/ui/wait_indicator.h"
#include "sim/sim_bench.h"
#include "sim/t530.h"
#include "temp_folder.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace journey {

// Linkwright put together as its main does, on the simulated bench of its delivered settings
// (seeded by the tests' bench seed), with a scripted prompter and the test clock. Its program
// folder is a copy of the delivered one; what it writes goes into `user`, a folder named relative
// to the working folder, which is the test's temporary folder while this lives. A probe that moves
// to a copy of `user` thus writes only into its copy.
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
    // The companion programs the selector started, in order.
    const std::vector<std::filesystem::path>& started() const { return starter_.started; }

    static std::filesystem::path UserFolder() { return "user"; }
    static constexpr const char* kTestSetResource = "GPIB0::14::INSTR";
    const std::filesystem::path& root() const { return root_.path(); }

    ProgramClock clock;
    platform::ScriptedPrompter prompter{"Linkwright"};
    platform::WaitIndicator waitIndicator;

private:
    struct RecordingStarter : platform::ProcessStarter {
        bool start(const std::filesystem::path& program) override
        {
            started.push_back(program);
            return true;
        }
        std::vector<std::filesystem::path> started;
    };

    testing_support::TempFolder root_;
    std::filesystem::path previousFolder_;
    RecordingStarter starter_;
    std::unique_ptr<shell::frmChoices> selector_;
    std::unique_ptr<app::LinkwrightProgram> program_;
    std::vector<std::string> sentWhileRestarting_;
};

}  // namespace journey
