#include "platform/single_instance.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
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
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    EXPECT_FALSE(SingleInstance("Burstwise", folder.path()).acquired());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(SingleInstance("Burstwise", folder.path()).acquired());
    ::close(ready[0]);
    ::close(ready[1]);
}

// The folder is asked for before the program can show an error: a wrong TMPDIR, with no runtime
// folder, falls back to the home folder rather than throw.
TEST(UserRuntimeFolder, WithoutARuntimeOrTemporaryFolderIsTheHomeFolder)
{
    testing_support::TempFolder home;
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> runtime = saved("XDG_RUNTIME_DIR"), tmp = saved("TMPDIR"), user = saved("HOME");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", (home.path() / "not there").c_str(), 1);
    ::setenv("HOME", home.path().c_str(), 1);
    EXPECT_EQ(platform::UserRuntimeFolder(), home.path());
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    restore("XDG_RUNTIME_DIR", runtime);
    restore("TMPDIR", tmp);
    restore("HOME", user);
}

}  // namespace
