#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

// A shared library could not be loaded. `missing` when the loader found no such file; false when
// it found one it could not load (a damaged file, the wrong architecture, a dependency missing).
class SharedLibraryError : public std::runtime_error {
public:
    SharedLibraryError(const std::string& text, bool missing) : std::runtime_error(text), missing_(missing) {}
    bool missing() const { return missing_; }

private:
    bool missing_;
};

// A shared library loaded at run time. A bare name ("libvisa.so") is searched the way the
// system's loader searches; a name with a folder is taken as that file.
class SharedLibrary {
public:
    // Throws SharedLibraryError.
    explicit SharedLibrary(const std::filesystem::path& library);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The exported symbol's address, nullptr when the library has none of that name.
    void* symbol(const char* name) const;
    const std::string& name() const { return name_; }

private:
    std::string name_;
    void* handle_;
};

}  // namespace platform
