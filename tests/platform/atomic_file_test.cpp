/*
 * Checks the permission bits of files written through WriteNewFile and ReplaceFile: a new file
 * follows the process's umask, while a replaced one keeps what it had. The first rule is run once
 * per mask, through a fixture that sets the umask around each test.
 */
#include "platform/atomic_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testing_support::TempFolder;

mode_t permissionsOf(const std::filesystem::path& file)
{
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

// Runs with the given umask and puts the old one back.
class UnderUmask : public testing::TestWithParam<mode_t> {
protected:
    // umask() returns the old mask as it sets the new one. The setting belongs to the whole
    // process, so leaving it changed would affect later tests.
    void SetUp() override { previous = ::umask(GetParam()); }
    void TearDown() override { ::umask(previous); }
    mode_t previous = 0;
    TempFolder folder;
};

TEST_P(UnderUmask, SavedFilesGetThePermissionsOfANormalCreate)
{
    // For example, umask 027 gives 0640 and 077 gives 0600.
    const mode_t expected = 0666 & ~GetParam();
    ASSERT_TRUE(platform::WriteNewFile(folder.path() / "US1-001.txt", "report"));
    EXPECT_EQ(permissionsOf(folder.path() / "US1-001.txt"), expected);
    ASSERT_TRUE(platform::ReplaceFile(folder.path() / "US1-001.csv", "csv"));
    EXPECT_EQ(permissionsOf(folder.path() / "US1-001.csv"), expected);
    // Only the two files: no temporary is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

// The test name spells the mask's last two octal digits: 027 is 23, so 23 / 8 % 8 gives 2 and 23 %
// 8 gives 7, hence Umask027.
INSTANTIATE_TEST_SUITE_P(Masks, UnderUmask, testing::Values(022, 027, 002, 077),
                         [](const testing::TestParamInfo<mode_t>& row) { return "Umask0" + std::to_string(row.param / 8 % 8) + std::to_string(row.param % 8); });

TEST(ReplaceFile, KeepsThePermissionsOfTheFileItReplaces)
{
    TempFolder folder;
    const auto csv = folder.write("US1-001.csv", "old");
    std::filesystem::permissions(csv, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_read);
    ASSERT_TRUE(platform::ReplaceFile(csv, "new"));
    EXPECT_EQ(permissionsOf(csv), 0640u);
}

}  // namespace
