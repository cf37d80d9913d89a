/*
 * Saves reports into temporary folders and checks the file name chosen, the exact bytes written
 * and what is left behind when writing fails. SaveReport's outcome tells whether the file was
 * saved, which file was tried and why it failed; SaveFailureMessage turns that outcome into the
 * text for the user. Failures are provoked for real, with a file in the folder's place, a
 * read-only folder and a file-size limit. The last two change permissions or process-wide
 * settings, which have to be put back before the checks.
 */
#include "case_name.h"
#include "results/file_saver.h"
#include "sample_report.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using testing_support::TempFolder;

// Binary mode keeps the carriage returns, which the expected texts spell out. A file that cannot
// be opened reads as an empty string, just like an empty file.
std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct NumberingCase {
    const char* name;
    std::vector<std::string> present;
    const char* expected;
};

class Numbering : public testing::TestWithParam<NumberingCase> {};

TEST_P(Numbering, TakesTheFirstFreeNumber)
{
    TempFolder folder;
    // Only the names matter for numbering, so the content is arbitrary.
    for (const std::string& name : GetParam().present)
        folder.write(name, "x");
    EXPECT_EQ(results::NextReportFile(folder.path(), "US44010123", ".txt").filename(), GetParam().expected);
}

std::vector<std::string> allUpTo(int last)
{
    std::vector<std::string> names;
    for (int n = 1; n <= last; ++n) {
        char name[32];
        // %03d pads to at least three digits: 7 gives 007, while a number above 999 would keep all
        // its digits.
        std::snprintf(name, sizeof name, "US44010123-%03d.txt", n);
        names.push_back(name);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Numbering,
    testing::Values(NumberingCase{"Empty", {}, "US44010123-001.txt"},
                    NumberingCase{"AfterThree", {"US44010123-001.txt", "US44010123-002.txt", "US44010123-003.txt"},
                                  "US44010123-004.txt"},
                    NumberingCase{"FillsAGap", {"US44010123-001.txt", "US44010123-003.txt"}, "US44010123-002.txt"},
                    NumberingCase{"OtherSerialsAndKindsDoNotCount", {"US1-001.txt", "US44010123-001F.csv"},
                                  "US44010123-001.txt"},
                    // Past 999 the numbers go on with four digits; nothing is replaced.
                    NumberingCase{"PastNineHundredNinetyNine", allUpTo(999), "US44010123-1000.txt"}),
    testing_support::CaseName());

TEST(FileSaver, SerialCannotLeadOutOfTheFolder)
{
    // Each dot and slash becomes one underscore, so the six characters of "../../" give six
    // underscores and no path separator is left.
    EXPECT_EQ(results::FileNameSerial("../../etc/x"), "______etc_x");
    EXPECT_EQ(results::FileNameSerial("US44010123"), "US44010123");
}

TEST(FileSaver, SavesTheReportWithAFinalLineBreakCreatingTheFolder)
{
    TempFolder folder;
    const auto data = results::DataFolder(folder.path());
    const results::SaveOutcome first = results::SaveReport(data, "US1", "\r\nreport", false);
    ASSERT_TRUE(first.saved) << first.error;
    EXPECT_EQ(first.file, data / "US1-001.txt");
    EXPECT_EQ(readFile(first.file), "\r\nreport\r\n");
    const results::SaveOutcome second = results::SaveReport(data, "US1", "again", false);
    EXPECT_EQ(second.file, data / "US1-002.txt");
    // The first file is read again after the second save, to show that the second report took a
    // new number without touching it.
    EXPECT_EQ(readFile(first.file), "\r\nreport\r\n");
}

// A report too short to hold its date line or a block leaves those parts of the CSV empty.
TEST(FileSaver, FactoryCsvOfAShortReportKeepsWhatItHas)
{
    // The serial number comes from the fourth line. There is no full sixth line to take the date
    // from, so the second CSV line is empty, and no block follows.
    EXPECT_EQ(results::FactoryCsv("\r\nheading\r\n\r\nSerial Number US44010123\r\n"), "US44010123\r\n\r\n");
}

TEST(FileSaver, FactoryModeWritesOnlyTheFactoryCsv)
{
    TempFolder folder;
    const std::string report = testing_support::SampleReport(
        {{"Loopback Path Loss", {{"Path Loss, 1000 MHz", "12", "20.47", "28", "dB"}, {"Path Loss, 2000 MHz", "12", "29.5", "28", "dB"}}},
         {"Slow Detector Power Accuracy", {{"Slow Detector, 824 MHz", "-0.6", "0.1", "0.6", "dB"}}}});
    const results::SaveOutcome saved = results::SaveReport(folder.path(), "US44010123", report, true);
    ASSERT_TRUE(saved.saved) << saved.error;
    EXPECT_EQ(saved.file.filename(), "US44010123-001F.csv");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "US44010123-001.txt"));
    // The row order is reading, lower limit, upper limit, unit and result. 29.5 is above the upper
    // limit of 28 and gets Fail; a reading within its limits leaves the field after the last comma
    // empty.
    EXPECT_EQ(readFile(saved.file),
              "US44010123\r\n"
              "Current T\r\n"  // the first nine characters of the report's sixth line
              "\r\n\r\nLoopback Path Loss\r\n\r\n"
              "Path Loss, 1000 MHz,Results = ,20.47,LL = ,12,UL = ,28,dB,\r\n"
              "Path Loss, 2000 MHz,Results = ,29.5,LL = ,12,UL = ,28,dB,Fail\r\n"
              "\r\n\r\nSlow Detector Power Accuracy\r\n\r\n"
              "Slow Detector, 824 MHz,Results = ,0.1,LL = ,-0.6,UL = ,0.6,dB,\r\n");
}

TEST(FileSaver, UnwritableFolderLosesNothingAndSaysWhy)
{
    TempFolder folder;
    // A plain file stands where a parent folder is needed, so the folder cannot be created. Unlike
    // missing permissions, this stops the superuser too.
    const auto blocker = folder.write("data", "a file where the folder should be");
    const results::SaveOutcome outcome = results::SaveReport(blocker / "reports", "US1", "report", false);
    EXPECT_FALSE(outcome.saved);
    EXPECT_NE(results::SaveFailureMessage(outcome).find((blocker / "reports").string()), std::string::npos);
    EXPECT_EQ(readFile(blocker), "a file where the folder should be");
}

TEST(FileSaver, ReadOnlyFolderLosesNothingAndSaysWhy)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    TempFolder folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const results::SaveOutcome outcome = results::SaveReport(folder.path(), "US1", "report", false);
    // Write permission is given back before the checks, so that the temporary folder can be
    // cleaned up whatever they find.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    EXPECT_FALSE(outcome.saved);
    // A failed save still names the file it tried, which the failure message needs.
    EXPECT_EQ(outcome.file, folder.path() / "US1-001.txt");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// The disk fills up in the middle of the write: the file-size limit stands in for a full disk.
TEST(FileSaver, FullDiskLeavesNoHalfWrittenReport)
{
    TempFolder folder;
    // 64 KiB is well above the 4096-byte limit set below, so the write starts and then fails
    // partway.
    const std::string report(64 * 1024, 'r');
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that SaveReport can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const results::SaveOutcome outcome = results::SaveReport(folder.path(), "US1", report, false);
    // The limit holds for the whole process, so it is lifted before any check can write output of
    // its own.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.file, folder.path() / "US1-001.txt");
    const std::string message = results::SaveFailureMessage(outcome);
    // rfind from position 0 with a match at 0 tests for a prefix; the system's reason after the
    // colon may differ.
    EXPECT_EQ(message.rfind("The report could not be saved as " + outcome.file.string() + ": ", 0), 0u) << message;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));  // no partial file, no temporary left
}

}  // namespace
