/*
 * Builds a Burstwise program on a simulated bench and runs it with the engineer's loop in place of
 * its own, optionally recording messages sent to a restarting test set.
 */
#include "burstwise_on_bench.h"

#include "linkwright_on_bench.h"
#include "sim/sim_visa.h"

namespace journey {

BurstwiseOnBench::BurstwiseOnBench()
{
    // The folders come first: making them sets the working folder that the relative user folder is
    // resolved against.
    ownFolders_.emplace();
    putTogether(ownFolders_->programFolder());
}

BurstwiseOnBench::BurstwiseOnBench(const std::filesystem::path& programFolder)
{
    putTogether(programFolder);
}

void BurstwiseOnBench::putTogether(const std::filesystem::path& programFolder)
{
    clock.showWaitsOn(&waitIndicator);
    program_ = std::make_unique<app::BurstwiseProgram>(
        platform::ProgramFolders{programFolder, DeliveredProgram::UserFolder()}, prompter, clock, false,
        app::IoThread::Caller);
}

int BurstwiseOnBench::run(Engineer& engineer)
{
    int code = -1;
    engineer.wait([&] {
        code = program_->run([&] {
            engineer.work();
            return clock.endRequested().value_or(0);
        });
    });
    return code;
}

void BurstwiseOnBench::watchTheBench()
{
    // Returning before the flag is set lets a call made too early be repeated once the bus exists.
    if (watching_ || program_->bus() == nullptr)
        return;
    watching_ = true;
    WatchForMessagesToARestartingTestSet(dynamic_cast<sim::SimVisa&>(*program_->bus()).bench(),
                                         LinkwrightOnBench::kTestSetResource, sentWhileRestarting_);
}

}  // namespace journey
