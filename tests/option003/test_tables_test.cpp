/*
 * Checks the reader of the option's comma-separated test tables and the number check
 * IsTableNumber. Apart from the delivered tables, which are read where they lie, a test writes a
 * small table into a temporary program folder, reads it back by its id, and compares the title,
 * the kept rows or the refusal. The broken tables share one parameterised test, which expects the
 * exact wording, so a change to the reader's messages has to be made here too. The last test calls
 * the number check directly, without a file.
 */
#include "case_name.h"
#include "option003/test_tables.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

using option003::ReadTestTable;
using option003::TestTableId;
using testing_support::TempFolder;

// A program folder whose Scripts folder holds one table.
struct TableFolder {
    // The folder member is built before this body runs, although it is declared below, so its path
    // can be used here. The file name comes from the id, so the write and the later read agree on
    // it.
    TableFolder(TestTableId id, const std::string& contents)
    {
        std::filesystem::create_directory(folder.path() / "Scripts");
        folder.write(std::string("Scripts/") + option003::TestTableFileName(id), contents);
    }
    option003::TestTableRead read(TestTableId id) const { return ReadTestTable(folder.path(), id); }
    TempFolder folder;
};

TEST(TestTables, DeliveredTablesAllRead)
{
    // The ids are written out by hand: a table added to TestTableId is not checked until it is
    // added here too.
    for (TestTableId id : {TestTableId::FastDetectorPower, TestTableId::SlowDetectorPower,
                           TestTableId::DemodPowerAccuracy, TestTableId::DemodFormatFactor,
                           TestTableId::DemodEstimatedRho, TestTableId::LoopbackLevel, TestTableId::WaveformQuality,
                           TestTableId::WaveformQualityWcdma, TestTableId::DownloadDdc}) {
        const option003::TestTableRead read = ReadTestTable(LINKWRIGHT_RUNTIME_DATA_DIR, id);
        // EXPECT and not ASSERT, so that one bad table does not hide the others.
        EXPECT_TRUE(read.ok) << read.error;
        EXPECT_FALSE(read.table.title.empty()) << option003::TestTableFileName(id);
        EXPECT_FALSE(read.table.rows.empty()) << option003::TestTableFileName(id);
    }
}

TEST(TestTables, RowsAreKeptAsWrittenAndHeadingsPassedOver)
{
    const TableFolder t(TestTableId::FastDetectorPower,
                        "Fast Detector Power Accuracy,x,y\r\nfreq,power,LL,UL\r\n\r\n824,-20.0,-0.8,\r\n; a note\r\n-- end, .x\r\n");
    const auto read = t.read(TestTableId::FastDetectorPower);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.table.title, "Fast Detector Power Accuracy");
    ASSERT_EQ(read.table.rows.size(), 1u);
    EXPECT_EQ(read.table.rows[0].fields, (std::vector<std::string>{"824", "-20.0", "-0.8", ""}));
    EXPECT_EQ(read.table.rows[0].lineNumber, 4);
}

TEST(TestTables, BlanksAroundNumbersAreAcceptedAndKept)
{
    const TableFolder t(TestTableId::FastDetectorPower, "T\r\n450, -20, -0.8 ,0.8\r\n");
    const auto read = t.read(TestTableId::FastDetectorPower);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.table.rows.size(), 1u);
    // The fields come back as text with their blanks, so code that uses them has to allow for
    // blanks around the digits.
    EXPECT_EQ(read.table.rows[0].fields, (std::vector<std::string>{"450", " -20", " -0.8 ", "0.8"}));
}

TEST(TestTables, MissingTitleLineStillGivesThePoints)
{
    const TableFolder t(TestTableId::FastDetectorPower, "\r\n824,-20,-0.8,0.8\r\n");
    const auto read = t.read(TestTableId::FastDetectorPower);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.table.title, "");
    EXPECT_EQ(read.table.rows.size(), 1u);
}

TEST(TestTables, TitleOnlyGivesNoPoints)
{
    const TableFolder t(TestTableId::SlowDetectorPower, "Slow Detector Power Accuracy\r\n");
    const auto read = t.read(TestTableId::SlowDetectorPower);
    // A title without points is a good read with no rows, unlike the file with no content at all,
    // which the Empty case below expects to be refused.
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(read.table.rows.empty());
}

// One refused table and what the reader must say of it.
struct BrokenTable {
    const char* name;
    TestTableId id;
    std::string contents;
    const char* message;  // the end of the error after the file name
    int line = 0;         // the line refused; 0: the table as a whole
};

class BrokenTables : public testing::TestWithParam<BrokenTable> {};

TEST_P(BrokenTables, AreRefusedWithFileAndLine)
{
    const TableFolder t(GetParam().id, GetParam().contents);
    const auto read = t.read(GetParam().id);
    EXPECT_FALSE(read.ok);
    const std::string file = (t.folder.path() / "Scripts" / option003::TestTableFileName(GetParam().id)).string();
    EXPECT_EQ(read.error, "The test table " + file + GetParam().message);
    // The report's words: the same with the file's name alone.
    EXPECT_EQ(read.problem, option003::TestTableFileName(GetParam().id) + std::string(GetParam().message));
    EXPECT_EQ(read.line, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenTables,
    testing::Values(
        BrokenTable{"Empty", TestTableId::FastDetectorPower, "", " is empty: it needs a title line and its points."},
        BrokenTable{"MissingColumn", TestTableId::FastDetectorPower, "T\r\n824,-20,-0.8\r\n",
                    ", line 2: a point needs 4 fields (frequency, expected power, lower limit, upper limit), this "
                    "line has 3.",
                    2},
        BrokenTable{"ExtraColumn", TestTableId::DemodEstimatedRho, "T\r\n824,-30,-25,0.97,1.0,9\r\n",
                    ", line 2: a point needs 5 fields (frequency, loopback level, analyzer power, rho lower limit, "
                    "rho upper limit), this line has 6.",
                    2},
        BrokenTable{"LimitNoNumber", TestTableId::FastDetectorPower, "T\r\n824,-20,-0.8,O.8\r\n",
                    ", line 2: field 4 (\"O.8\") must be a number or empty.", 2},
        BrokenTable{"PowerNoNumber", TestTableId::LoopbackLevel, "T\r\n824,-50,,off,-1,1\r\n",
                    ", line 2: field 3 (\"\") must be a number.", 2},
        BrokenTable{"DownloadRowsNoNumber", TestTableId::DownloadDdc, "T\r\n\r\n\r\n\r\n\r\n\r\nfile,four,3\r\n",
                    ", line 7: field 2 (\"four\") must be a number.", 7},
        BrokenTable{"BlankLimitIsRefused", TestTableId::FastDetectorPower, "T\r\n824,-20, ,0.8\r\n",
                    ", line 2: field 3 (\" \") must be a number or empty.", 2},
        // A frequency with a letter in it was meant as a point: it is no heading to pass over.
        BrokenTable{"LetterInFrequency", TestTableId::FastDetectorPower,
                    "T\r\n824,-20,-0.8,0.8\r\n96O,-20,-0.8,0.8\r\n", ", line 3: field 1 (\"96O\") must be a number.", 3},
        BrokenTable{"SignedFractionWithLetter", TestTableId::DemodEstimatedRho, "T\r\n -.9x,-30,-25,0.97,1.0\r\n",
                    ", line 2: field 1 (\" -.9x\") must be a number.", 2}),
    testing_support::CaseName());

TEST(TestTables, NoiseOffInAnyCase)
{
    // The fourth field is the noise level; the third row, with the number -70, shows that the word
    // and a number are both accepted there.
    const TableFolder t(TestTableId::LoopbackLevel, "T\r\n824,-50,-50,OFF,-1,1\r\n824,-50,-50,Off,-1,1\r\n824,-50,-50,-70,-1,1\r\n");
    const auto read = t.read(TestTableId::LoopbackLevel);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.table.rows.size(), 3u);
}

TEST(TestTables, DownloadTableUsesLinesFromTheSeventhOn)
{
    const TableFolder t(TestTableId::DownloadDdc, "T\r\n\r\nddc_a,4,3\r\n\r\n\r\n\r\nddc_a,4,3\r\n");
    const auto read = t.read(TestTableId::DownloadDdc);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.table.rows.size(), 1u);
    EXPECT_EQ(read.table.rows[0].lineNumber, 7);
}

TEST(TestTables, MissingTableIsNamed)
{
    // Nothing is written here, not even the Scripts folder, and the error must still give the full
    // path of the file looked for.
    TempFolder folder;
    const auto read = ReadTestTable(folder.path(), TestTableId::WaveformQuality);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, "The test table " + (folder.path() / "Scripts" / "opt003LBWQU.csv").string() + " cannot be opened.");
}

TEST(TableNumber, SignDigitsAndDecimalPart)
{
    // One digit on either side of the point is enough, and blanks may stand at the ends but not
    // inside.
    for (const char* good : {"824", "-0.8", "+1.5", ".5", "12.", " 1", " -20 "})
        EXPECT_TRUE(option003::IsTableNumber(good)) << good;
    // Exponents, decimal commas and hexadecimal are refused, as is a sign or point without a
    // digit.
    for (const char* bad : {"", " ", "-", ".", "freq", "1e3", "1,5", "1 2", "- 1", "0x10"})
        EXPECT_FALSE(option003::IsTableNumber(bad)) << bad;
}

}  // namespace
