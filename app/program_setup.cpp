/*
 * Reads the settings and builds from them the trace and the VISA backend that both programs run
 * on. A program calls LoadSettings, then OpenConfiguredTrace, then OpenConfiguredVisa, which takes
 * the results of the first two. The backend is built from the inside out: primary backend, socket
 * routing, I/O thread, trace. The helpers report a mistake as an IniError; LoadSettings and
 * OpenConfiguredVisa catch it and leave through endWith.
 */
#include "app/program_setup.h"

#include "platform/ini_file.h"
#include "platform/program_end.h"
#include "sim/bench_file.h"
#include "sim/sim_visa.h"
#include "visa/linux_gpib_visa.h"
#include "visa/routing_visa.h"
#include "visa/system_visa.h"
#include "visa/threaded_visa.h"
#include "visa/tracing_visa.h"

namespace app {
namespace {

// The message has to be shown here, because the programs' handlers for ProgramEnd just return its
// exit code. Being [[noreturn]], it lets a catch block end without a return value.
[[noreturn]] void endWith(platform::Prompter& prompter, const platform::IniError& error)
{
    const std::string text = std::string("The settings could not be read: ") + error.what() + ". Program will end.";
    prompter.tell("Notification", text);
    throw platform::ProgramEnd(text);
}

// Returns null for Sockets, which has no primary backend, so the result must go through
// withSockets before it is used.
std::unique_ptr<visa::Visa> primaryBackend(const platform::AppSettings& settings, platform::Clock& clock,
                                           const std::filesystem::path& writableFolder)
{
    switch (settings.visaBackend) {
    case platform::VisaBackend::System:
        return std::make_unique<visa::SystemVisa>(settings.visaLibrary);
    case platform::VisaBackend::Simulated:
        if (settings.simulatedBench.empty())
            throw platform::IniError(settings.file.string(), 0, "the simulated backend needs a Bench file");
    {
        std::unique_ptr<sim::SimBench> bench = sim::loadBench(settings.simulatedBench, clock, writableFolder);
        // The program waits at the pace its simulated instruments keep.
        clock.setWaitPace(bench->options().timeScale);
        // This moves the bench away, so its time scale has to be read before this line.
        return std::make_unique<sim::SimVisa>(std::move(bench));
    }
    case platform::VisaBackend::LinuxGpib:
        return std::make_unique<visa::LinuxGpibVisa>(settings.gpibLibrary);
    case platform::VisaBackend::Sockets:
        break;
    }
    return nullptr;
}

// Socket resources and aliases are served beside the primary backend; without any, the primary
// backend is used as it is.
std::unique_ptr<visa::Visa> withSockets(std::unique_ptr<visa::Visa> primary, const platform::AppSettings& settings)
{
    // With Sockets the primary is null, so the routing backend is made even when there are no
    // aliases; returning the primary would hand the caller a null backend.
    if (settings.resourceAliases.empty() && settings.visaBackend != platform::VisaBackend::Sockets)
        return primary;
    // Keeps the order of settings.resourceAliases, because error.index() is used below to look up
    // the settings line: index 2 gives the line of the third alias.
    std::vector<visa::ResourceAlias> aliases;
    for (const platform::ResourceAliasSetting& alias : settings.resourceAliases)
        aliases.push_back({alias.name, alias.target, alias.greetingMs, alias.port});
    try {
        return std::make_unique<visa::RoutingVisa>(std::move(primary), std::move(aliases));
    } catch (const visa::AliasError& error) {
        throw platform::IniError(settings.file.string(), settings.resourceAliases[error.index()].line, error.what());
    }
}

}  // namespace

platform::AppSettings LoadSettings(const std::filesystem::path& programFolder, platform::Prompter& prompter)
{
    try {
        return platform::AppSettings::load(programFolder, kSettingsFileName);
    } catch (const platform::IniError& error) {
        endWith(prompter, error);
    }
}

platform::AppSettings LoadSettings(const platform::ProgramFolders& folders, platform::Prompter& prompter)
{
    // With an error code, exists() answers false instead of throwing when a path cannot be
    // examined; for the settings file that means the delivered one is used.
    std::error_code ignored;
    const bool ownSettings = folders.writable != folders.readOnly &&
                             std::filesystem::exists(folders.writable / kSettingsFileName, ignored);
    if (!ownSettings)
        return LoadSettings(folders.readOnly, prompter);
    // The user's file is read in place of the delivered one; the two are not merged.
    platform::AppSettings settings = LoadSettings(folders.writable, prompter);
    // The path is rebased by its text alone: with /w as the writable and /r as the read-only
    // folder, a missing /w/bench/a.ini becomes /r/bench/a.ini.
    if (!settings.simulatedBench.empty() && !std::filesystem::exists(settings.simulatedBench, ignored))
        settings.simulatedBench = folders.readOnly / settings.simulatedBench.lexically_relative(folders.writable);
    return settings;
}

std::unique_ptr<visa::IoTrace> OpenConfiguredTrace(const platform::AppSettings& settings,
                                                   const std::filesystem::path& writableFolder)
{
    if (!settings.visaTrace)
        return nullptr;
    const std::filesystem::path logs = platform::LogsFolder(writableFolder);
    // A trace an earlier version kept among the reports goes on in the logs.
    const std::filesystem::path earlier = writableFolder / "data" / kTraceFileName;
    // The moves come before the new IoTrace is made, since it takes the same file name in the logs
    // folder. The loop covers the numbered files too, from visa-trace.txt.1 up to and including
    // kKeptOlderFiles.
    platform::MoveIntoFolder(earlier, logs);
    for (int older = 1; older <= visa::IoTrace::kKeptOlderFiles; ++older)
        platform::MoveIntoFolder(earlier.string() + "." + std::to_string(older), logs);
    return std::make_unique<visa::IoTrace>(logs / kTraceFileName);
}

std::unique_ptr<visa::Visa> OpenConfiguredVisa(const platform::AppSettings& settings, platform::Prompter& prompter,
                                               platform::Clock& clock, visa::IoTrace* trace, IoThread ioThread,
                                               const std::filesystem::path& writableFolder)
{
    try {
        std::unique_ptr<visa::Visa> backend = withSockets(primaryBackend(settings, clock, writableFolder), settings);
        // The trace stays on the caller's side of the thread, where its window listens.
        if (ioThread == IoThread::Own)
            backend = std::make_unique<visa::ThreadedVisa>(std::move(backend), clock);
        // TracingVisa is given the trace by reference. Both programs declare trace_ before visa_,
        // so the trace is destroyed after the backend.
        if (trace == nullptr)
            return backend;
        return std::make_unique<visa::TracingVisa>(std::move(backend), *trace);
    } catch (const platform::IniError& error) {
        endWith(prompter, error);
    }
}

}  // namespace app
