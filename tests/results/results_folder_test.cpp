/*
 * Fills temporary folders with small files and checks how reports are listed, how a name is
 * resolved to a path and how a report is deleted. A report and its CSV belong together by name
 * alone, which decides both the star in the list and what is deleted with it. Names that could
 * leave the folder are refused before a path is made.
 */
#include "results/results_folder.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

using testing_support::TempFolder;

TEST(ResultsFolder, ListsReportsByNameWithAStarForConverted)
{
    TempFolder folder;
    for (const char* name : {"R-002.txt", "R-001.txt", "R-001.csv", "a-001.TXT", "r-002.csv", "a-001.CSV", "notes.doc", "R-003F.csv",
                             ".txt"})
        folder.write(name, "x");
    // A folder whose name ends like a report must not be listed as one.
    std::filesystem::create_directory(folder.path() / "sub.txt");
    // The order ignores case, since a-001 comes before R-001. R-002.txt has no star because
    // r-002.csv differs in case.
    std::vector<std::string> listed;
    for (const auto& entry : results::ListReports(folder.path()))
        listed.push_back(entry.listText());
    // The extension may be in any case; the name before it must match exactly; an extension alone
    // names no report.
    EXPECT_EQ(listed, (std::vector<std::string>{"a-001.TXT*", "R-001.txt*", "R-002.txt"}));
}

TEST(ResultsFolder, NamesThatReachOutsideTheFolderAreRefused)
{
    // The backslash is refused as well, although it is an ordinary character in file names on
    // POSIX systems.
    for (const char* bad : {"", ".", "..", "../R-001.txt", "sub/R-001.txt", "..\\R-001.txt", "/etc/passwd"})
        EXPECT_FALSE(results::ReportFile("/data", bad).has_value()) << bad;
    EXPECT_EQ(results::ReportFile("/data", "R-001.txt"), std::filesystem::path("/data/R-001.txt"));
    // Two dots inside a name do not lead upwards, so only a name that is exactly ".." is refused,
    // not every name containing them.
    EXPECT_EQ(results::ReportFile("/data", "R..001.txt"), std::filesystem::path("/data/R..001.txt"));
}

TEST(ResultsFolder, DeleteRemovesTheReportAndItsCsvWhenAsked)
{
    TempFolder folder;
    folder.write("R-001.txt", "x");
    folder.write("R-001.csv", "x");
    folder.write("R-002.txt", "x");
    folder.write("R-002.csv", "x");
    EXPECT_EQ(results::DeleteReport(folder.path(), "R-001.txt", true), "");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "R-001.csv"));
    EXPECT_EQ(results::DeleteReport(folder.path(), "R-002.txt", false), "");
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "R-002.csv"));
    EXPECT_EQ(results::DeleteReport(folder.path(), "R-002.txt", false), "");  // already gone: no error
    // An empty text means success, so a refused name must give a non-empty one.
    EXPECT_NE(results::DeleteReport(folder.path(), "../R-002.csv", false), "");
    EXPECT_EQ(results::CsvNameOf("R-001.txt"), "R-001.csv");
}

}  // namespace
