/*
 * Exercises the pass/fail log through its file and through the text it shows. While the log is on,
 * LogSummary appends a record to datalog.txt and adds the same record, laid out in columns, to
 * LogText; SwitchOn loads what the file already holds. The tests compare both forms, then cover a
 * damaged last line, two processes writing together and a folder that cannot be used. The data
 * folder is a subfolder of the temporary one, so that a test can leave it out, create it or put a
 * file in its place.
 */
#include "platform/atomic_file.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "powermeter/pass_fail_log.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using powermeter::PassFailLog;
using testing_support::TempFolder;

std::string fileText(const std::filesystem::path& file)
{
    std::string text;
    platform::ReadWholeFile(file, &text);
    return text;
}

TEST(PassFailLog, AppendsOneRecordPerPassOnlyWhileOn)
{
    TempFolder data;
    PassFailLog log(data.path() / "data");
    // With the log off there is nothing to write, and that counts as success, not as a failed
    // write.
    EXPECT_TRUE(log.LogSummary("T530 K3101 (GSM Mobile)", "US44010123", true, "12/13/2026", "09:05:07"));
    EXPECT_FALSE(std::filesystem::exists(log.file()));  // off: no record

    log.SwitchOn();
    EXPECT_EQ(log.LogText(), powermeter::LogHeader());
    ASSERT_TRUE(log.LogSummary("T530 K3101 (GSM Mobile)", "US44010123", true, "12/13/2026", "09:05:07"));
    ASSERT_TRUE(log.LogSummary("T530 K3101 (GSM Mobile)", "US44010123", false, "12/13/2026", "09:06:00"));
    // In the file each field ends with ^, the last one included, and each record ends with CR LF.
    EXPECT_EQ(fileText(log.file()),
              "T530 K3101 (GSM Mobile)^US44010123^RF Power^Pass^12/13/2026^09:05:07^\r\n"
              "T530 K3101 (GSM Mobile)^US44010123^RF Power^Fail^12/13/2026^09:06:00^\r\n");
    EXPECT_EQ(log.LogText(), powermeter::LogHeader() +
                                 "T530 K3101 (GSM Mobile)       US44010123  RF Power   Pass       12/13/2026  09:05:07\r\n"
                                 "T530 K3101 (GSM Mobile)       US44010123  RF Power   Fail       12/13/2026  09:06:00\r\n");

    log.SwitchOff();
    EXPECT_TRUE(log.LogSummary("T530 K3101 (GSM Mobile)", "US44010123", true, "12/13/2026", "09:07:00"));
    // Two records give three pieces, the third being the empty text after the last line end. A
    // record written while off would make it four.
    EXPECT_EQ(platform::splitCrLf(fileText(log.file())).size(), 3u);
}

TEST(PassFailLog, SwitchingOnShowsCompleteRecordsAndClearLeavesTheHeading)
{
    TempFolder data;
    std::filesystem::create_directories(data.path() / "data");
    // The third record breaks off without a line end, so SwitchOn must leave it out of the
    // display.
    data.write("data/datalog.txt", "A^1^RF Power^Pass^d^t^\r\nB^2^RF Power^Fail^d^t^\r\nC^3^RF Po");
    PassFailLog log(data.path() / "data");
    log.SwitchOn();
    EXPECT_EQ(log.LogText(), powermeter::LogHeader() + powermeter::LogDisplayLine("A^1^RF Power^Pass^d^t^") +
                                 powermeter::LogDisplayLine("B^2^RF Power^Fail^d^t^"));
    EXPECT_TRUE(log.Clear());
    EXPECT_FALSE(std::filesystem::exists(log.file()));
    EXPECT_EQ(log.LogText(), powermeter::LogHeader());
    EXPECT_TRUE(log.Clear());  // nothing to delete
}

// A log whose last line lacks its line end (written by hand or another program) gets the next
// record on a line of its own, not glued to that line.
TEST(PassFailLog, RecordAfterALastLineWithoutItsEndStartsAFreshLine)
{
    TempFolder data;
    std::filesystem::create_directories(data.path() / "data");
    data.write("data/datalog.txt", "A^1^RF Power^Pass^d^t^\r\nC^3^RF Po");
    PassFailLog log(data.path() / "data");
    log.SwitchOn();
    ASSERT_TRUE(log.LogSummary("T530 K3101 (GSM Mobile)", "US44010123", true, "12/13/2026", "09:05:07"));
    // The broken line is kept as it was and merely gets its missing line end before the new
    // record.
    EXPECT_EQ(fileText(log.file()), "A^1^RF Power^Pass^d^t^\r\nC^3^RF Po\r\n"
                                    "T530 K3101 (GSM Mobile)^US44010123^RF Power^Pass^12/13/2026^09:05:07^\r\n");
    // Switching on again reads the file afresh, so this checks that the new record can be read
    // back, not just that it was shown when logged.
    log.SwitchOn();
    EXPECT_NE(log.LogText().find(powermeter::LogDisplayLine("T530 K3101 (GSM Mobile)^US44010123^RF Power^Pass^12/13/"
                                                            "2026^09:05:07^")),
              std::string::npos);
}

TEST(LogDisplayLine, LongFieldsAreCutSoTheColumnsStayParted)
{
    const std::string line = powermeter::LogDisplayLine(std::string(40, 'M') + "^SERIAL-NUMBER-LONG^RF Power^Pass^"
                                                        "Wednesday, 13 December 2026^09:05:07^");
    // A column's last character is always a blank: the 40 letters are cut to 29 in a column of 30,
    // the serial number to 11 in one of 12, and the date to "Wednesday," with a blank before the
    // parting one.
    EXPECT_EQ(line, std::string(29, 'M') + " SERIAL-NUMB RF Power   Pass       Wednesday,  09:05:07\r\n");
}

// Two programs appending at once (two benches sharing a data folder) lose no record and mix none.
TEST(PassFailLog, TwoProcessesAppendingAtOnceLoseNoLine)
{
    TempFolder data;
    const std::filesystem::path folder = data.path() / "data";
    constexpr int kRecords = 300;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        // Each child makes its own PassFailLog after the fork, so the two share the file but no
        // object in memory.
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            PassFailLog log(folder);
            log.SwitchOn();
            bool ok = true;
            // The call stands before && ok, so a failed append does not keep the later ones from
            // being tried.
            for (int i = 0; i < kRecords; ++i)
                ok = log.LogSummary("T530 K3101 (GSM Mobile)", "bench" + std::to_string(child), i % 2 == 0,
                                    "12/13/2026", std::to_string(i)).ok && ok;
            // _exit ends the child here, before it can run on into the parent's checks or the
            // clean-up of the test program.
            _exit(ok ? 0 : 1);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        // Both children must have ended before the file is read, or the count could miss records
        // still to come.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> lines = platform::splitCrLf(fileText(folder / "datalog.txt"));
    // The file must end with a complete line; the empty piece after it is then dropped from the
    // count.
    ASSERT_EQ(lines.back(), "");
    lines.pop_back();
    ASSERT_EQ(lines.size(), 2u * kRecords);
    int perBench[2] = {0, 0};
    for (const std::string& line : lines) {
        ASSERT_EQ(line.rfind("T530 K3101 (GSM Mobile)^bench", 0), 0u) << line;
        // The prefix checked above is 29 characters long: 23 for the model text, 1 for ^ and 5 for
        // bench. Index 29 is therefore the child's number, 0 or 1.
        ++perBench[line[29] - '0'];
    }
    EXPECT_EQ(perBench[0], kRecords);
    EXPECT_EQ(perBench[1], kRecords);
}

// A data folder that cannot hold the log (here a file stands in its place) is reported by name.
TEST(PassFailLog, UnwritableFolderIsReportedWithTheFileName)
{
    TempFolder data;
    data.write("data", "not a folder");
    PassFailLog log(data.path() / "data");
    log.SwitchOn();
    const platform::WriteResult result = log.LogSummary("T530", "US1", true, "d", "t");
    EXPECT_FALSE(result.ok);
    // rfind with start position 0 can match only at the beginning, so this compares the start of
    // the message; the system's reason after the colon is left open.
    EXPECT_EQ(result.error.rfind("The pass/fail log " + (data.path() / "data" / "datalog.txt").string() +
                                     " could not be written: ",
                                 0),
              0u)
        << result.error;
    EXPECT_NE(log.LogText().find("T530"), std::string::npos);  // still shown
}

}  // namespace
