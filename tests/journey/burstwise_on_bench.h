#pragma once

#include "app/burstwise/burstwise_program.h"
#include "delivered_program.h"
#include "engineer.h"
#include "platform/scripted_prompter.h"
#include "platform/ui/wait_indicator.h"
#include "sim/sim_bench.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace journey {

// Burstwise put together as its main does, on the simulated bench of its delivered settings, with
// a scripted prompter, the test clock and the wait window, in a DeliveredProgram's folders.
class BurstwiseOnBench {
public:
    BurstwiseOnBench();
    // Burstwise installed beside another program: the same program folder, and the same user folder
    // (the simulated test set's stored state with it), as on an engineer's PC.
    explicit BurstwiseOnBench(const std::filesystem::path& programFolder);

    // Runs the whole program as main does, with the engineer's loop as its event loop; its exit
    // code.
    int run(Engineer& engineer);
    app::BurstwiseProgram& program() { return *program_; }
    // Once the program has opened its bench: from then on what is sent to a restarting test set is
    // kept.
    void watchTheBench();
    const std::vector<std::string>& sentWhileRestarting() const { return sentWhileRestarting_; }

    ProgramClock clock;
    platform::ScriptedPrompter prompter{"Burstwise"};
    platform::WaitIndicator waitIndicator;

private:
    void putTogether(const std::filesystem::path& programFolder);

    std::optional<DeliveredProgram> ownFolders_;
    std::unique_ptr<app::BurstwiseProgram> program_;
    bool watching_ = false;
    std::vector<std::string> sentWhileRestarting_;
};

}  // namespace journey
