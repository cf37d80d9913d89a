#pragma once

#include "platform/clock.h"
#include "platform/process_starter.h"
#include "platform/program_folders.h"
#include "platform/prompter.h"
#include "platform/settings.h"
#include "visa/io_trace.h"
#include "visa/visa.h"

#include <filesystem>
#include <memory>

namespace app {

inline constexpr const char* kSettingsFileName = "Linkwright.ini";

// Reads the program folder's settings file. A mistake in it is shown to the user, naming the
// file and line, and ends the program (platform::ProgramEnd).
platform::AppSettings LoadSettings(const std::filesystem::path& programFolder, platform::Prompter& prompter);

// The user's own settings file in the writable folder when there is one (an installed program's
// user), otherwise the delivered one. A bench file the user's settings name that is not beside
// them is the delivered one.
platform::AppSettings LoadSettings(const platform::ProgramFolders& folders, platform::Prompter& prompter);

inline constexpr const char* kTraceFileName = "visa-trace.txt";

// The I/O trace in the logs folder of `writableFolder` when the settings turn it on (one that an
// earlier version kept in the data folder moved there first); nothing otherwise.
std::unique_ptr<visa::IoTrace> OpenConfiguredTrace(const platform::AppSettings& settings,
                                                   const std::filesystem::path& writableFolder);

// Where the instrument calls run: on the caller's thread, or on an I/O thread of their own while
// the window thread waits with its events running (the programs, so no call freezes the window).
enum class IoThread { Caller, Own };

// Opens the VISA backend the settings choose, every call of it recorded in `trace` when one is
// given; a mistake in the simulated bench's description ends the program the same way.
// The simulated bench keeps its state in `writableFolder` (by default beside its description).
std::unique_ptr<visa::Visa> OpenConfiguredVisa(const platform::AppSettings& settings, platform::Prompter& prompter,
                                               platform::Clock& clock, visa::IoTrace* trace = nullptr,
                                               IoThread ioThread = IoThread::Caller,
                                               const std::filesystem::path& writableFolder = {});

// Starts a companion program once the bus has let go of the connections no session uses (to a
// socket instrument, to a Prologix adapter): the companion may need a peer that serves one client
// at a time. The program connects again at its next call.
class BusReleasingStarter : public platform::ProcessStarter {
public:
    BusReleasingStarter(platform::ProcessStarter& starter, visa::Visa& bus) : starter_(starter), bus_(bus) {}
    bool start(const std::filesystem::path& program) override
    {
        bus_.releaseIdleLinks();
        return starter_.start(program);
    }

private:
    platform::ProcessStarter& starter_;
    visa::Visa& bus_;
};

}  // namespace app
