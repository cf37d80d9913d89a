#pragma once

#include "temp_folder.h"

#include <filesystem>

namespace journey {

// A program's folders for a test, as an engineer's bench has them: `program`, a copy of the
// delivered files with the simulated bench drawn by the tests' bench seed and every bus event
// kept; and `user`, where the program writes, named relative to the working folder, which is the
// test's temporary folder while this lives. A forked copy of the program that moves to a copy of
// `user` thus writes only into its copy.
class DeliveredProgram {
public:
    DeliveredProgram();
    ~DeliveredProgram();
    DeliveredProgram(const DeliveredProgram&) = delete;
    DeliveredProgram& operator=(const DeliveredProgram&) = delete;

    const std::filesystem::path& programFolder() const { return program_; }
    static std::filesystem::path UserFolder() { return "user"; }

private:
    testing_support::TempFolder root_;
    std::filesystem::path program_;
    std::filesystem::path previousFolder_;
};

}  // namespace journey
