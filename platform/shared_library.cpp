#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {
namespace {

// The loader's own words for "no file of that name anywhere on the search path"; any other
// failure means a file was found and could not be used.
bool loaderFoundNoFile(const std::string& name, const std::string& reason)
{
    return reason.rfind(name + ": cannot open shared object file", 0) == 0;
}

}  // namespace

SharedLibrary::SharedLibrary(const std::filesystem::path& library) : name_(library.string())
{
    dlerror();
    handle_ = dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr)
        return;
    const char* error = dlerror();
    const std::string reason = error != nullptr ? error : "unknown loader error";
    const bool bareName = name_.find('/') == std::string::npos;
    std::error_code ignored;
    const bool missing = bareName ? loaderFoundNoFile(name_, reason) : !std::filesystem::exists(library, ignored);
    throw SharedLibraryError(reason, missing);
}

SharedLibrary::~SharedLibrary()
{
    dlclose(handle_);
}

void* SharedLibrary::symbol(const char* name) const
{
    return dlsym(handle_, name);
}

}  // namespace platform
