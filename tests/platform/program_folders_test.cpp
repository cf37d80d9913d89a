/*
 * Checks which folder the program reads from and which it writes to, for a portable folder and for
 * an installed one. Temporary folders stand for the program, the prefix and the home, and
 * environment variables steer the choice of the user's data location.
 */
#include "platform/program_folders.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using testing_support::TempFolder;

// Sets an environment variable for the test's length, then puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        // The old value is copied into a string, because the pointer from getenv may no longer
        // hold once the variable is changed.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProgramFolders, ABuildTreeOrPortableFolderReadsAndWritesItsOwn)
{
    TempFolder program;
    // The data file beside the program is what this case sets up; its content is empty.
    program.write("InstrInfo.txt", "");
    const platform::ProgramFolders folders = platform::LocateFolders(program.path());
    EXPECT_EQ(folders.readOnly, program.path());
    EXPECT_EQ(folders.writable, program.path());
}

// Installed: <prefix>/bin beside <prefix>/share/linkwright. It reads the share folder and writes
// into the user's data location, created for it, whoever runs it.
TEST(ProgramFolders, AnInstalledProgramReadsItsShareFolderAndWritesTheUsers)
{
    TempFolder prefix;
    std::filesystem::create_directories(prefix.path() / "share" / "linkwright");
    std::filesystem::create_directories(prefix.path() / "bin");
    prefix.write("share/linkwright/InstrInfo.txt", "");
    TempFolder home;
    {
        const ScopedEnvironment xdg("XDG_DATA_HOME", (home.path() / "xdg").string());
        const platform::ProgramFolders folders = platform::LocateFolders(prefix.path() / "bin");
        EXPECT_EQ(folders.readOnly, prefix.path() / "share" / "linkwright");
        EXPECT_EQ(folders.writable, home.path() / "xdg" / "linkwright");
        EXPECT_TRUE(std::filesystem::is_directory(folders.writable));
    }
    // Without XDG_DATA_HOME the data location falls back to .local/share under HOME. Both guards
    // last to the end of the test.
    const ScopedEnvironment noXdg("XDG_DATA_HOME", std::nullopt);
    const ScopedEnvironment user("HOME", home.path().string());
    EXPECT_EQ(platform::LocateFolders(prefix.path() / "bin").writable, home.path() / ".local" / "share" / "linkwright");
}

}  // namespace
