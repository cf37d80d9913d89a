/*
 * Checks how clsChanData picks a channel file from a part number, reads its frequency and limit
 * lists, and reports files it cannot use. Most cases write a small file into a temporary Scripts
 * folder and pass an empty part number, which selects OlderFreqFile.txt; one reads the delivered
 * files instead.
 */
#include "instrument/chan_data.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

using instrument::clsChanData;
using testing_support::TempFolder;

TEST(ChanData, FileChosenByThePartNumber)
{
    EXPECT_EQ(clsChanData::ChannelFileName("K3200-40017"), "NewerFreqFile.txt");
    EXPECT_EQ(clsChanData::ChannelFileName("K3200-40016"), "OlderFreqFile.txt");
    EXPECT_EQ(clsChanData::ChannelFileName(""), "OlderFreqFile.txt");
}

TEST(ChanData, ReadsTheListsInOrder)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.path() / "Scripts");
    // Text before the first heading is skipped, and spaces around the equals sign are optional.
    // The "note" line ends the frequency list, so 999 must not appear in it although its line has
    // the right form.
    folder.write("Scripts/OlderFreqFile.txt",
                 "x\r\n@Frequencies\r\nFrequency = 824.01\r\nFrequency=836.52\r\nFrequency = 848.97\r\nnote\r\n"
                 "Frequency = 999\r\n@Limits\r\nLim = 1.0\r\nLim = 1.0\r\nLim = 1.2\r\n\r\n");
    clsChanData data;
    ASSERT_TRUE(data.GetFreqInfo(folder.path(), "")) << data.Error();
    EXPECT_EQ(data.Frequency(), (std::vector<std::string>{"824.01", "836.52", "848.97"}));
    // Values are compared as text, so "1.0" must keep its trailing zero, and repeated limits must
    // all be kept.
    EXPECT_EQ(data.Lim(), (std::vector<std::string>{"1.0", "1.0", "1.2"}));
}

TEST(ChanData, DeliveredFilesMatchTheirLists)
{
    clsChanData data;
    // One object reads both files in turn.
    for (const char* part : {"K3200-40017", "K3200-40011"}) {
        EXPECT_TRUE(data.GetFreqInfo(LINKWRIGHT_RUNTIME_DATA_DIR, part)) << data.Error();
        EXPECT_FALSE(data.Frequency().empty());
    }
}

TEST(ChanData, BrokenFilesAreNamed)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.path() / "Scripts");
    const std::string file = (folder.path() / "Scripts" / "OlderFreqFile.txt").string();
    clsChanData data;
    // Scripts exists but is still empty, so this is the case of a file that cannot be opened.
    EXPECT_FALSE(data.GetFreqInfo(folder.path(), ""));
    EXPECT_EQ(data.Error(), "The channel file " + file + " cannot be opened.");

    folder.write("Scripts/OlderFreqFile.txt", "@Limits\r\nLim = 1\r\n");
    EXPECT_FALSE(data.GetFreqInfo(folder.path(), ""));
    EXPECT_EQ(data.Error(), "The channel file " + file + " has no \"@Frequencies\" line.");

    // With no limits section at all the read must fail too; only the result is checked here.
    folder.write("Scripts/OlderFreqFile.txt", "@Frequencies\r\nFrequency = 1\r\n");
    EXPECT_FALSE(data.GetFreqInfo(folder.path(), ""));

    // The limits are looked for only after the frequencies.
    folder.write("Scripts/OlderFreqFile.txt", "@Limits\r\nLim = 1\r\n@Frequencies\r\nFrequency = 1\r\n\r\n");
    EXPECT_FALSE(data.GetFreqInfo(folder.path(), ""));
    EXPECT_EQ(data.Error(), "The channel file " + file + " has no \"@Limits\" line after its frequencies.");

    // Both sections are well formed, but two frequencies against one limit cannot be paired, so
    // the read is refused with both counts in the message.
    folder.write("Scripts/OlderFreqFile.txt", "@Frequencies\r\nFrequency = 1\r\nFrequency = 2\r\n@Limits\r\nLim = 1\r\n\r\n");
    EXPECT_FALSE(data.GetFreqInfo(folder.path(), ""));
    EXPECT_EQ(data.Error(), "The channel file " + file + " lists 2 frequencies but 1 limits.");
}

}  // namespace
