#include "visa/backend_library.h"

namespace visa {

platform::SharedLibrary BackendLibrary::open(const std::filesystem::path& path)
{
    try {
        return platform::SharedLibrary(path);
    } catch (const platform::SharedLibraryError& error) {
        if (error.missing())
            throw LibraryError("File not found: " + path.string() + " (" + error.what() + "). ", true);
        // A file that is there but will not load is a broken install, not a missing one.
        throw LibraryError("Cannot load " + path.string() + ": " + error.what() + ". ", false);
    }
}

}  // namespace visa
