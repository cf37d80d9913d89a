/*
 * Tests the I/O trace in two ways: a simulated bench is driven through the tracing backend to see
 * what real calls leave behind, and hand-made records go straight to the trace to pin its exact
 * text, its listeners and its rotation. On the first path a call runs through TracingVisa to
 * SimVisa, and the trace then passes one line to its file, its recent lines and its listeners. The
 * tests compare those copies with each other. Each test has its own temporary folder.
 */
#include "platform/text.h"
#include "platform/text_file.h"
#include "temp_folder.h"
#include "test_bench.h"
#include "visa/tracing_visa.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace testing_support;
using namespace visa;

// Member order matters: trace needs the folder's path and visa needs both the bench and the trace,
// so visa comes last. The constructor body adds the instruments after visa has been built.
struct TracedBench {
    TracedBench() { t.addStandardBench(4); }
    std::vector<std::string> fileLines() const
    {
        std::string text;
        platform::ReadWholeFile(trace.file(), &text);
        std::vector<std::string> lines;
        // Only text closed by '\n' becomes a line, so "a\nb" gives just "a" and a half-written
        // last line would make the count come out short.
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    TestBench t;
    TempFolder folder;
    IoTrace trace{folder.path() / "data" / "visa-trace.txt"};
    TracingVisa visa{std::make_unique<sim::SimVisa>(t.bench), trace};
};

TEST(IoTrace, EveryCallIsOneLineInTheFileAndForTheWindow)
{
    TracedBench b;
    std::vector<std::string> live;
    // Listening starts before the first call, so that live can be compared with the whole file.
    b.trace.listen([&](const std::string& line) { live.push_back(line); });
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    std::string reply;
    b.visa.openDefaultRM(&rm);
    b.visa.open(rm, kTestSetAddress, VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi);
    b.visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 50);
    b.visa.printLine(vi, "*cls");
    b.visa.queryLine(vi, "*idn?", &reply, 512);
    b.visa.readLine(vi, &reply, 512);  // nothing to read: a time-out
    b.visa.close(rm);

    const std::vector<std::string> lines = b.fileLines();
    // One line for each of the seven calls above: queryLine writes and reads but counts once. This
    // is an ASSERT because the checks below index up to lines[5].
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(b.trace.recentLines().begin(), b.trace.recentLines().end()), lines);
    EXPECT_EQ(live, lines);
    // The name is followed by one or more spaces because it is padded to a fixed width, and the
    // free tail takes the data, which may be absent.
    const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  session \d+  \S+ +status 0x[0-9A-F]{8}  \d+ us.*)");
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
    EXPECT_NE(lines[1].find("viOpen         status 0x00000000"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(kTestSetAddress + " -> " + std::to_string(vi)), std::string::npos) << lines[1];
    // The attribute is traced in hex and its value in decimal.
    EXPECT_NE(lines[2].find("0x3FFF001A = 50"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("viPrintf       status 0x00000000"), std::string::npos) << lines[3];
    // The doubled backslash matches the two visible characters \n, the escaped form of the line
    // end that was sent.
    EXPECT_NE(lines[3].find("*cls\\n"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("*idn?\\n -> Vantor Instruments,T5300A,US44010123,A.10.60\\n"), std::string::npos)
        << lines[4];
    EXPECT_NE(lines[5].find("viScanf        status 0xBFFF0015"), std::string::npos) << lines[5];
}

TEST(IoTrace, AFileThatCannotBeWrittenIsReportedAndTheLinesStillShown)
{
    TestBench t;
    TempFolder folder;
    // A plain file already holds the name "data", so the folder cannot be created and opening the
    // trace file inside it fails.
    folder.write("data", "a file where the data folder should be");
    IoTrace trace(folder.path() / "data" / "visa-trace.txt");
    TracingVisa visa(std::make_unique<sim::SimVisa>(t.bench), trace);
    ViSession rm = VI_NULL;
    visa.openDefaultRM(&rm);
    visa.close(rm);
    EXPECT_EQ(trace.recentLines().size(), 2u);
    EXPECT_NE(trace.writeError().find((folder.path() / "data" / "visa-trace.txt").string()), std::string::npos)
        << trace.writeError();
}

TEST(IoTrace, ALineKeepsControlCharactersVisibleAndAListenerMayLeaveFromItsCall)
{
    TempFolder folder;
    IoTrace trace(folder.path() / "trace.txt");
    int calls = 0;
    int id = 0;
    // The lambda takes id by reference: listen() returns the number only after the lambda is made,
    // and a copy would still hold 0 when unlisten runs.
    id = trace.listen([&](const std::string&) {
        ++calls;
        trace.unlisten(id);
    });
    trace.record({"2026-12-13 16:31:05.123", 3, "viScanf", "-> a\rb\x01\n", VI_SUCCESS, 412});
    // By now the listener has removed itself, so this record leaves calls at 1. Its empty data
    // also shows that the line then ends at "us" without trailing spaces.
    trace.record({"2026-12-13 16:31:05.124", 3, "viScanf", "", VI_ERROR_TMO, 2000});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(trace.recentLines().front(),
              "2026-12-13 16:31:05.123  session 3  viScanf        status 0x00000000  412 us  -> a\\rb\\x01\\n");
    EXPECT_EQ(trace.recentLines().back(), "2026-12-13 16:31:05.124  session 3  viScanf        status 0xBFFF0015  2000 us");
}

}  // namespace

namespace {

// A long session keeps the trace bounded: full files move to .1, .2, the oldest goes, and every
// file holds whole lines only.
TEST(IoTrace, FullFilesRotateAndOnlyTheNewestAreKept)
{
    testing_support::TempFolder folder;
    const std::filesystem::path file = folder.path() / "trace.txt";
    visa::IoTrace trace(file, 1000, 2);
    for (int i = 0; i < 100; ++i)
        trace.record({"2026-12-14 01:00:00.000", 1, "viPrintf", "line " + std::to_string(i), 0, 10});
    std::vector<std::string> kept;
    // Oldest file first, so that kept ends up in the order the lines were recorded.
    for (const std::filesystem::path& f : {std::filesystem::path(file.string() + ".2"), std::filesystem::path(file.string() + ".1"), file}) {
        ASSERT_TRUE(std::filesystem::exists(f)) << f;
        EXPECT_LE(std::filesystem::file_size(f), 1000u);
        std::string text;
        ASSERT_TRUE(platform::ReadWholeFile(f, &text));
        EXPECT_EQ(text.back(), '\n');
        for (const std::string& line : platform::splitLines(text))
            if (!line.empty())
                kept.push_back(line.substr(line.rfind("line ")));
    }
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".3"));
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), "line 99");
    // The files hold the newest lines, in order, with none missing between them.
    for (std::size_t i = 1; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], "line " + std::to_string(100 - static_cast<int>(kept.size()) + static_cast<int>(i)));
}

}  // namespace
