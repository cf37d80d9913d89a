#include "platform/single_instance.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::SingleInstance;

TEST(SingleInstance, ASecondCopyIsRefusedWhileTheFirstRuns)
{
    testing_support::TempFolder folder;
    SingleInstance first("Burstwise", folder.path());
    ASSERT_TRUE(first.acquired());
    // The temporary is gone at the end of the statement, so it cannot disturb the next check.
    EXPECT_FALSE(SingleInstance("Burstwise", folder.path()).acquired());
    EXPECT_TRUE(SingleInstance("Other", folder.path()).acquired());
}

TEST(SingleInstance, AfterTheFirstEndsOrCrashesTheNextMayRun)
{
    testing_support::TempFolder folder;
    {
        SingleInstance first("Burstwise", folder.path());
        ASSERT_TRUE(first.acquired());
    }
    EXPECT_TRUE(SingleInstance("Burstwise", folder.path()).acquired());

    // A copy in another process holds the lock, then dies without cleaning up.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance held("Burstwise", folder.path());
        const char ok = held.acquired() ? '1' : '0';
        (void)::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    // Blocks until the child has tried for the lock; without this wait the check below could run
    // first.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    EXPECT_FALSE(SingleInstance("Burstwise", folder.path()).acquired());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL runs no destructor, so the process's end alone must free the lock. The waitpid above
    // makes sure that end has come.
    EXPECT_TRUE(SingleInstance("Burstwise", folder.path()).acquired());
    ::close(ready[0]);
    ::close(ready[1]);
}

// The environment the folder is taken from, set by each test and put back after it.
class UserRuntimeFolder : public testing::Test {
protected:
    UserRuntimeFolder()
    {
        for (const char* name : kNames)
            if (const char* value = std::getenv(name))
                saved_[name] = value;
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("HOME", home.path().c_str(), 1);
    }
    ~UserRuntimeFolder() override
    {
        for (const char* name : kNames) {
            if (const auto value = saved_.find(name); value != saved_.end())
                ::setenv(name, value->second.c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

    static constexpr const char* kNames[] = {"XDG_RUNTIME_DIR", "TMPDIR", "HOME"};
    testing_support::TempFolder home;
    std::map<std::string, std::string> saved_;
};

// Without a runtime folder: a folder of the user's own in the temporary folder, made for the
// purpose; one that others may enter is not used.
TEST_F(UserRuntimeFolder, WithoutARuntimeFolderIsAFolderOnlyTheUserMayEnter)
{
    testing_support::TempFolder temporary;
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    const std::filesystem::path own = temporary.path() / ("linkwright-" + std::to_string(::getuid()));
    EXPECT_EQ(platform::UserRuntimeFolder(), own);
    EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    std::filesystem::permissions(own, std::filesystem::perms::group_exec, std::filesystem::perm_options::add);
    EXPECT_EQ(platform::UserRuntimeFolder(), home.path());
}

// The folder is asked for before the program can show an error: a wrong TMPDIR falls back to the
// home folder rather than throw.
TEST_F(UserRuntimeFolder, WithoutARuntimeOrTemporaryFolderIsTheHomeFolder)
{
    ::setenv("TMPDIR", (home.path() / "not there").c_str(), 1);
    EXPECT_EQ(platform::UserRuntimeFolder(), home.path());
}

}  // namespace
