#pragma once

#include <filesystem>

namespace platform {

// Starts another program by its path, without arguments and without waiting for it. Nothing goes
// through a shell: the path is the program.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // False when the program is missing, not executable or could not be started.
    virtual bool start(const std::filesystem::path& program) = 0;
};

// Starts programs as detached processes of the operating system.
class SystemProcessStarter : public ProcessStarter {
public:
    bool start(const std::filesystem::path& program) override;
};

}  // namespace platform
