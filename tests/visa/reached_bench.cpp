#include "reached_bench.h"

#include "platform/ini_file.h"
#include "platform/shared_library.h"
#include "sim/bench_file.h"
#include "sim/sim_visa.h"
#include "visa/linux_gpib_visa.h"
#include "visa/routing_visa.h"
#include "visa/system_visa.h"
#include "visa/tracing_visa.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace testing_support {
namespace {

std::vector<std::string> serverArguments(Backend backend)
{
    switch (backend) {
    case Backend::PrologixTcp: return {"--prologix", "0"};
    case Backend::PrologixSerial: return {"--prologix-pty", "yes"};
    case Backend::Vxi11: return {"--vxi11", "0"};
    // Raw sockets need no extra arguments; the backends without a server don't come here.
    default: return {};
    }
}

// The stream backends reach the server's instruments by aliases of their GPIB names.
std::unique_ptr<visa::Visa> aliasesTo(const T530SimProcess& server, Backend backend, const std::vector<std::string>& names)
{
    std::vector<visa::ResourceAlias> aliases;
    for (const std::string& name : names) {
        if (backend == Backend::Sockets)
            aliases.push_back({name, server.socketResource(name)});
        else if (backend == Backend::Vxi11)
            aliases.push_back({name, server.vxi11Resource(name), 0, static_cast<std::uint16_t>(server.port("vxi11"))});
        else
            aliases.push_back({name, server.prologixResource(name)});
    }
    return std::make_unique<visa::RoutingVisa>(nullptr, std::move(aliases));
}

// The count lives in the library, so this relies on reaching the copy that visa_ already loaded,
// not a fresh one.
int gpibStandinRejected()
{
    const platform::SharedLibrary library(STANDIN_GPIB_LIBRARY);
    return reinterpret_cast<int (*)()>(library.symbol("standinGpibRejectedCount"))();
}

}  // namespace

ReachedBench::ReachedBench(Backend backend, const std::string& benchText, bool traced) : backend_(backend)
{
    const std::filesystem::path file = folder_.write("bench.ini", benchText);
    switch (backend) {
    case Backend::Simulated:
        clock_ = std::make_unique<platform::ManualClock>();
        bench_ = sim::loadBench(file, *clock_);
        visa_ = std::make_unique<sim::SimVisa>(*bench_);
        break;
    case Backend::System:
        standin_ = std::make_unique<StandinControl>();
        standin_->useBench(file.string());
        visa_ = std::make_unique<visa::SystemVisa>(StandinControl::kPath);
        break;
    case Backend::LinuxGpib:
        ::setenv("LINKWRIGHT_GPIB_STANDIN_BENCH", file.c_str(), 1);
        ::setenv("LINKWRIGHT_GPIB_STANDIN_SPEED", "1", 1);
        visa_ = std::make_unique<visa::LinuxGpibVisa>(STANDIN_GPIB_LIBRARY);
        break;
    default: {
        server_.emplace(file, serverArguments(backend));
        std::vector<std::string> names;
        const platform::IniFile description = platform::IniFile::parse(benchText, file.string());
        // Sections "Bench" and "GPIB0::13::INSTR" give the one name "GPIB0::13::INSTR".
        for (const platform::IniFile::Section& section : description.sections())
            if (section.name != "Bench")
                names.push_back(section.name);
        visa_ = aliasesTo(*server_, backend, names);
    }
    }
    if (traced) {
        trace_ = std::make_unique<visa::IoTrace>(folder_.path() / "visa-trace.txt");
        visa_ = std::make_unique<visa::TracingVisa>(std::move(visa_), *trace_);
    }
}

// Members go in reverse order of declaration: visa_ first, then the trace and bench behind it, the
// folder last.
ReachedBench::~ReachedBench() = default;

void ReachedBench::letTimePass(std::int64_t ms)
{
    // Only the simulated backend has a manual clock; the others really wait.
    if (clock_)
        clock_->advance(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::size_t ReachedBench::rejected()
{
    switch (backend_) {
    case Backend::Simulated: return bench_->rejectedCommands().size();
    case Backend::System: return static_cast<std::size_t>(standin_->benchRejected());
    case Backend::LinuxGpib: return static_cast<std::size_t>(gpibStandinRejected());
    // Ends the server, so ask for this after the last exchange.
    default: return server_->stopAndTakeRejected().size();
    }
}

}  // namespace testing_support
