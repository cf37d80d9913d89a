#include "command_output.h"
#include "platform/password_hash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace {

const std::string kTool = LINKWRIGHT_PASSWORD_TOOL;

// The tool prints the settings line of a password piped in, and explains itself when asked;
// anything else on its command line is no password and makes nothing.
TEST(LinkwrightPassword, PrintsTheHashLineOrItsUsage)
{
    const std::string line = testing_support::CommandOutput("echo 'bench secret' | '" + kTool + "'");
    const std::string prefix = "PasswordHash = ";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const std::string hash = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    EXPECT_TRUE(platform::PasswordMatches(hash, "bench secret")) << hash;
    EXPECT_EQ(line.find("bench secret"), std::string::npos);

    EXPECT_EQ(testing_support::CommandOutput("'" + kTool + "' --help < /dev/null").rfind("Usage: linkwright-password\n", 0),
              0u);
    EXPECT_EQ(testing_support::CommandOutput("echo x | '" + kTool + "' --hash 2>/dev/null"), "");

    // What a script that calls it sees: success for the usage asked for, a usage error otherwise.
    const auto exitCode = [](const std::string& arguments) {
        const int status = std::system(("'" + kTool + "' " + arguments + " < /dev/null > /dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(exitCode("--help"), 0);
    EXPECT_EQ(exitCode("--hash"), 2);
    EXPECT_EQ(exitCode(""), 1);  // no password given
}

}  // namespace
