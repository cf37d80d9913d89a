/*
 * Puts the program together on its simulated bench and hooks a watch on the bus. The constructor's
 * order matters: the program needs the selector, and bench() reaches the simulation through the
 * program's own bus, so the watch comes last.
 */
#include "linkwright_on_bench.h"

#include "platform/text.h"
#include "results/file_saver.h"
#include "sim/sim_visa.h"

namespace journey {

void WatchForMessagesToARestartingTestSet(sim::SimBench& bench, const std::string& resource,
                                          std::vector<std::string>& sent)
{
    const sim::SimInstrument* testSet = bench.find(resource);
    // The handler keeps a reference to `sent` and a pointer to the test set, so both must live as
    // long as the bench can report events.
    bench.transcript().onEvent = [testSet, resource, &sent](const sim::BusEvent& event) {
        if (event.resource == resource && event.status != visa::VI_SUCCESS && !testSet->onBus())
            sent.push_back(platform::withoutLineFeed(event.text));
    };
}

LinkwrightOnBench::LinkwrightOnBench()
{
    clock.showWaitsOn(&waitIndicator);
    const platform::ProgramFolders folders{folders_.programFolder(), DeliveredProgram::UserFolder()};
    selector_ = std::make_unique<shell::frmChoices>(folders.readOnly, results::DataFolder(folders.writable), clock);
    program_ = std::make_unique<app::LinkwrightProgram>(*selector_, folders, prompter, clock, starter_,
                                                        app::IoThread::Caller);
    WatchForMessagesToARestartingTestSet(bench(), kTestSetResource, sentWhileRestarting_);
}

LinkwrightOnBench::~LinkwrightOnBench()
{
    // Members would go in reverse order, the list of messages first. The program goes here while
    // that list and the selector still exist.
    program_.reset();
    selector_.reset();
}

sim::SimBench& LinkwrightOnBench::bench()
{
    return dynamic_cast<sim::SimVisa&>(program_->bus()).bench();
}

sim::T530& LinkwrightOnBench::testSet()
{
    return dynamic_cast<sim::T530&>(*bench().find(kTestSetResource));
}

}  // namespace journey
