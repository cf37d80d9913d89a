#pragma once

#include "platform/shared_library.h"
#include "visa/visa.h"

#include <filesystem>
#include <string>

namespace visa {

// A backend's library (a vendor's VISA, linux-gpib's), its functions resolved when it is first
// loaded: a missing file and a file that will not load, or lacks a function, are told apart as
// LibraryError says.
class BackendLibrary {
public:
    explicit BackendLibrary(const std::filesystem::path& path) : file_(open(path)) {}

    template <typename Fn>
    void resolve(Fn& fn, const char* name) const
    {
        fn = reinterpret_cast<Fn>(file_.symbol(name));
        if (fn == nullptr)
            throw LibraryError("Function " + std::string(name) + " not found in " + file_.name() + ". ", false);
    }

private:
    static platform::SharedLibrary open(const std::filesystem::path& path);

    platform::SharedLibrary file_;
};

}  // namespace visa
