#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Thrown where the program must end after a fatal instrument or data problem. The message has
// already been shown to the user; the top level catches this and closes the program cleanly, so
// the logic never calls exit() itself and a test can observe the end.
class ProgramEnd : public std::runtime_error {
public:
    explicit ProgramEnd(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace platform
