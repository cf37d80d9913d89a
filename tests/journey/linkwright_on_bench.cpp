#include "linkwright_on_bench.h"

#include "platform/atomic_file.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "results/file_saver.h"
#include "sim/sim_visa.h"
#include "test_bench.h"

#include <stdexcept>

namespace journey {
namespace {

namespace fs = std::filesystem;

void replaceLine(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string text;
    if (!platform::ReadWholeFile(file, &text) || text.find(from) == std::string::npos)
        throw std::runtime_error(file.string() + " has no line \"" + from + "\"");
    text.replace(text.find(from), from.size(), to);
    if (!platform::ReplaceFile(file, text))
        throw std::runtime_error(file.string() + " could not be written");
}

}  // namespace

LinkwrightOnBench::LinkwrightOnBench() : previousFolder_(fs::current_path())
{
    clock.showWaitsOn(&waitIndicator);
    const fs::path program = root_.path() / "program";
    fs::copy(testing_support::runtimeDataFolder(), program, fs::copy_options::recursive);
    replaceLine(program / "SimBench.ini", "Seed = 1\n", "Seed = " + std::to_string(testing_support::BenchSeed()) + "\n");
    // Every bus event kept: the journey reads the whole day from the transcript.
    replaceLine(program / "SimBench.ini", "TranscriptLimit = 2000\n", "TranscriptLimit = 0\n");
    fs::current_path(root_.path());
    fs::create_directory(UserFolder());
    const platform::ProgramFolders folders{program, UserFolder()};
    selector_ = std::make_unique<shell::frmChoices>(folders.readOnly, results::DataFolder(folders.writable), clock);
    program_ = std::make_unique<app::LinkwrightProgram>(*selector_, folders, prompter, clock, starter_,
                                                        app::IoThread::Caller);
    bench().transcript().onEvent = [this](const sim::BusEvent& event) {
        if (event.resource == kTestSetResource && event.status != visa::VI_SUCCESS && !testSet().onBus())
            sentWhileRestarting_.push_back(platform::withoutLineFeed(event.text));
    };
}

LinkwrightOnBench::~LinkwrightOnBench()
{
    program_.reset();
    selector_.reset();
    std::error_code ignored;
    fs::current_path(previousFolder_, ignored);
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
