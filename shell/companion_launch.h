#pragma once

#include "platform/process_starter.h"
#include "platform/prompter.h"
#include "platform/settings.h"
#include "shell/choice_boxes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace shell {

enum class Companion { Benchproof, Burstwise };

// A program the selector starts and then waits for the user to finish with.
struct CompanionProgram {
    Companion which;
    std::string x86Path;  // Windows install path when "Program Files (x86)" exists
    std::string path;     // Windows install path otherwise
    std::string failureText;  // "~" marks a line break
    std::string waitText;
    std::vector<ChoiceBox> clearedOnFailure;
};

const CompanionProgram& CompanionOf(Companion which);

// The path the program is started from: the Windows install paths with their "(x86)" rule, or
// the path the settings name.
std::filesystem::path CompanionPath(const CompanionProgram& program, const platform::CompanionSettings& settings);

// Starts the program and shows the wait text until the user is done with it; on a start failure
// shows the failure text under "Start Error". True when the program started.
bool LaunchCompanion(const CompanionProgram& program, const platform::CompanionSettings& settings,
                     platform::ProcessStarter& starter, platform::Prompter& prompter);


}  // namespace shell
