/*
 * Keeps the fixed records of the two companion programs and starts one of them. CompanionOf picks
 * the record, CompanionPath turns it and the settings into one path, and LaunchCompanion hands
 * that path to the starter and tells the user the outcome with the record's own texts.
 */
#include "shell/companion_launch.h"

#include "platform/text.h"

namespace shell {

const CompanionProgram& CompanionOf(Companion which)
{
    // Both records are built on the first call and live until the program ends, so the returned
    // reference stays valid.
    static const CompanionProgram benchproof{
        .which = Companion::Benchproof,
        .x86Path = "c:\\Program Files (x86)\\Corvant\\T530 Benchproof\\Benchproof.exe",
        .path = "c:\\Program Files\\Corvant\\T530 Benchproof\\Benchproof.exe",
        .failureText = "Benchproof can not be loaded.  ~Verify the program is loaded. ~Try Starting the program "
                       "from the start menu.",
        .waitText = "Click OK if finished with Benchproof",
        .clearedOnFailure = {ChoiceBox::Benchproof},
    };
    // LaunchCompanion does not touch the boxes in clearedOnFailure; it only returns false.
    static const CompanionProgram burstwise{
        .which = Companion::Burstwise,
        .x86Path = "c:\\Program Files (x86)\\Corvant\\T530 Linkwright\\Burstwise.exe",
        .path = "c:\\Program Files\\Corvant\\T530 Linkwright\\Burstwise.exe",
        .failureText = "EGPRS Source Verification can not be loaded.  ~Verify the program is loaded. ~Try "
                       "Starting the program from the start menu.",
        .waitText = "Click OK if finished with Burstwise",
        .clearedOnFailure = {ChoiceBox::EdgeTest, ChoiceBox::Edge},
    };
    return which == Companion::Benchproof ? benchproof : burstwise;
}

std::filesystem::path CompanionPath(const CompanionProgram& program, const platform::CompanionSettings& settings)
{
    if (settings.windowsInstallPaths) {
        // With an error code the check does not throw, so a folder that can't be examined counts
        // as absent and the plain path is taken. Whether the program itself exists shows only when
        // it is started.
        std::error_code ignored;
        return std::filesystem::is_directory(settings.programFilesX86, ignored) ? program.x86Path : program.path;
    }
    return program.which == Companion::Benchproof ? settings.benchproof : settings.burstwise;
}

bool LaunchCompanion(const CompanionProgram& program, const platform::CompanionSettings& settings,
                     platform::ProcessStarter& starter, platform::Prompter& prompter)
{
    if (!starter.start(CompanionPath(program, settings))) {
        prompter.tell("Start Error", platform::WithLineBreaks(program.failureText));
        return false;
    }
    prompter.tell({}, program.waitText);
    return true;
}

}  // namespace shell
