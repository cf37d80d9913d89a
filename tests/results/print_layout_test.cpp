/*
 * Lays out text as pages, each a list of rows, and checks where lines wrap and where pages break.
 * LayoutResultLines takes separate lines and LayoutReportText one text with line breaks; their
 * column widths and rows per page differ. The number passed last is the rows the paper holds, and
 * 200 keeps it from being the limit.
 */
#include "results/print_layout.h"

#include <gtest/gtest.h>

namespace {

using results::LayoutReportText;
using results::LayoutResultLines;

std::string hundredCharacters()
{
    std::string line(100, 'x');
    line[39] = ' ';  // position 40
    line[94] = ' ';  // position 95
    return line;
}

TEST(PrintLayout, LongLineWrapsAtTheLastBlankWithinTheColumn)
{
    const std::string line = hundredCharacters();
    const auto pages = LayoutResultLines({"", line}, 200);
    ASSERT_EQ(pages.size(), 1u);
    // The blank at position 95 lies beyond the 87 columns, so the break falls at position 40. That
    // blank is dropped, leaving 39 and 60 characters. The first empty row is the page's own, the
    // second is the empty line passed in.
    EXPECT_EQ(pages[0], (std::vector<std::string>{"", "", line.substr(0, 39), line.substr(40)}));
    EXPECT_EQ(pages[0][3].size(), 60u);
}

TEST(PrintLayout, LineWithoutABlankIsCutAtTheColumnNotLost)
{
    const std::string line(200, 'y');
    const auto pages = LayoutResultLines({"", line}, 200);
    // The pieces add up to the whole line: 87 + 87 + 26 = 200 here, and 86 + 86 + 28 = 200 for the
    // report text, which is one column narrower.
    EXPECT_EQ(pages[0], (std::vector<std::string>{"", "", std::string(87, 'y'), std::string(87, 'y'), std::string(26, 'y')}));
    const auto text = LayoutReportText("a\r\n" + line + "\r\nend", 200);
    EXPECT_EQ(text[0], (std::vector<std::string>{"", "a", std::string(86, 'y'), std::string(86, 'y'), std::string(28, 'y'), "end"}));
}

TEST(PrintLayout, EveryPageStartsWithAnEmptyLineAndLine63StartsPageTwo)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 130; ++i)
        lines.push_back("line " + std::to_string(i));
    const auto pages = LayoutResultLines(lines, 200);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].front(), "");
    EXPECT_EQ(pages[0].back(), "line 62");
    EXPECT_EQ(pages[1][0], "");
    EXPECT_EQ(pages[1][1], "line 63");
    // Each full page takes 63 lines: 0 to 62, 63 to 125, and the remaining four from 126.
    EXPECT_EQ(pages[2][1], "line 126");
    EXPECT_EQ(pages[2].back(), "line 129");
}

TEST(PrintLayout, FullPaperContinuesOnANewPage)
{
    std::vector<std::string> lines(30, "l");
    const auto pages = LayoutResultLines(lines, 20);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].size(), 20u);
    // The leading empty row counts against the paper: 19 lines fit on the first page, and the
    // other 11 plus the empty row make 12.
    EXPECT_EQ(pages[1].size(), 12u);
}

TEST(PrintLayout, ReportTextHoldsSixtyThreeRowsOnTheFirstPageAndSixtyTwoOnTheOthers)
{
    std::string text;
    for (int i = 0; i < 130; ++i)
        text += "row " + std::to_string(i) + "\r\n";
    const auto pages = LayoutReportText(text, 200);
    ASSERT_EQ(pages.size(), 3u);
    // Sizes include the leading empty row, so 64 is 63 rows of text and 63 is 62. The third page
    // therefore starts at row 63 + 62 = 125.
    EXPECT_EQ(pages[0].size(), 64u);
    EXPECT_EQ(pages[0].back(), "row 62");
    EXPECT_EQ(pages[1].size(), 63u);
    EXPECT_EQ(pages[1][0], "");
    EXPECT_EQ(pages[1][1], "row 63");
    EXPECT_EQ(pages[1].back(), "row 124");
    EXPECT_EQ(pages[2][1], "row 125");
    EXPECT_EQ(pages[2].back(), "");  // the text ended with a line break
}

}  // namespace
