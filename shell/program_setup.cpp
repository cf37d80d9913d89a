/*
 * Loads the settings and opens the VISA backend they choose, real or simulated. LoadSettings comes
 * first, as its result is what OpenConfiguredVisa works from. In both, an IniError becomes a
 * message and then a ProgramEnd; other exceptions pass through unchanged.
 */
#include "shell/program_setup.h"

#include "platform/ini_file.h"
#include "platform/program_end.h"
#include "sim/bench_file.h"
#include "sim/sim_visa.h"
#include "visa/system_visa.h"

namespace shell {
namespace {

// Because it never returns, the catch blocks that call it need no return value. The user reads the
// message before the throw unwinds the program.
[[noreturn]] void endWith(platform::Prompter& prompter, const platform::IniError& error)
{
    const std::string text = std::string("The settings could not be read: ") + error.what() + ". Program will end.";
    prompter.tell("Notification", text);
    throw platform::ProgramEnd(text);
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

std::unique_ptr<visa::Visa> OpenConfiguredVisa(const platform::AppSettings& settings, platform::Prompter& prompter,
                                               platform::Clock& clock)
{
    try {
        if (settings.visaBackend == platform::VisaBackend::System)
            return std::make_unique<visa::SystemVisa>(settings.visaLibrary);
        // Thrown inside the try, so a missing bench entry reaches the user the same way as a
        // mistake found while loading the bench.
        if (settings.simulatedBench.empty())
            throw platform::IniError(kSettingsFileName, 0, "the simulated backend needs a Bench file");
        return std::make_unique<sim::SimVisa>(sim::loadBench(settings.simulatedBench, clock));
    } catch (const platform::IniError& error) {
        endWith(prompter, error);
    }
}

}  // namespace shell
