#include "shell/program_setup.h"

#include "platform/ini_file.h"
#include "platform/program_end.h"
#include "platform/settings.h"
#include "visa/backend_choice.h"

namespace shell {

std::unique_ptr<visa::Visa> OpenConfiguredVisa(const std::filesystem::path& programFolder,
                                               platform::Prompter& prompter, const platform::Clock& clock)
{
    try {
        return visa::openBackend(platform::AppSettings::load(programFolder, kSettingsFileName), clock);
    } catch (const platform::IniError& error) {
        const std::string text = std::string("The settings could not be read: ") + error.what() +
                                 ". Program will end.";
        prompter.tell("Notification", text);
        throw platform::ProgramEnd(text);
    }
}

}  // namespace shell
