/*
 * Checks the path from script text to the lines that are run, and the choice of the script file by
 * test set model. CompileScript drops the header, repeats loop bodies with the channel values
 * filled in, and returns either a script or an error with a title and a text. The good cases look
 * at the compiled lines and at the source line kept for each; the refused ones compare the whole
 * message, line number included. ScriptFileName is tested apart, with a callback in place of the
 * question to the test set.
 */
#include "case_name.h"
#include "powermeter/script_choice.h"
#include "powermeter/script_compiler.h"

#include <gtest/gtest.h>

namespace {

using powermeter::ChannelLists;
using powermeter::CompileScript;

// Two parallel lists: entry n of the first replaces {fsg} and entry n of the second {lim} in pass
// n of a loop. They must stay equally long, and their length is the number of passes.
const ChannelLists kFive{{"824.01", "836.52", "848.97", "1930.0", "1990.0"}, {"1.0", "1.0", "1.0", "1.2", "1.2"}};

// Ends each line with CR LF, the last one too, so compiling has to strip both characters.
std::string script(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

std::vector<std::string> compiled(const std::string& text, const ChannelLists& channels = kFive)
{
    const powermeter::CompileResult result = CompileScript(text, "GSMScript.txt", channels);
    EXPECT_FALSE(result.error) << result.error->text;
    return std::vector<std::string>(result.script.lines.begin() + 1, result.script.lines.end());
}

// Outside a loop blank lines are dropped, those of spaces alone too. The end mark counts even with
// "= done" behind it, unlike the loop marks, which must stand alone.
TEST(CompileScript, SkipsTheHeaderAndStopsAtEndScript)
{
    EXPECT_EQ(compiled(script({"pm = *rst", "title = header only", "@Procedure", "", "title = Power accuracy",
                               "   ", "ts = *rst", "@EndScript = done", "pm = never"})),
              (std::vector<std::string>{"title = Power accuracy", "ts = *rst"}));
}

TEST(CompileScript, LoopBodyRepeatsOncePerFrequencyWithItsMarks)
{
    const std::vector<std::string> lines = compiled(script(
        {"@Procedure", "sg = freq {fsg} MHz", "@BeginLoop", "sg = freq {fsg} MHz; lim {lim} {fsg}", "", "! at {fsg}",
         "@EndLoop", "@EndScript"}));
    // One line before the loop, then three body lines for each of the five frequencies; the two
    // loop marks leave no line behind.
    ASSERT_EQ(lines.size(), 1u + 15u);
    EXPECT_EQ(lines[0], "sg = freq 824.01 MHz");  // outside a loop: index 0
    EXPECT_EQ(lines[1], "sg = freq 824.01 MHz; lim 1.0 824.01");
    EXPECT_EQ(lines[2], "");  // an empty body line stays: it pauses at run time
    EXPECT_EQ(lines[3], "! at 824.01");
    // The fifth pass starts at 1 + 4 * 3 = 13 and takes the fifth entry of both lists, 1990.0 and
    // 1.2.
    EXPECT_EQ(lines[13], "sg = freq 1990.0 MHz; lim 1.2 1990.0");
}

// Loop marks count only as whole lines; with "=" and text they are statements without effect.
TEST(CompileScript, LoopMarksOnlyAsWholeLines)
{
    EXPECT_EQ(compiled(script({"@Procedure", "@BeginLoop = not a loop", "title = {fsg}", "@EndLoop = nor this",
                               "@EndScript"})),
              (std::vector<std::string>{"@BeginLoop = not a loop", "title = 824.01", "@EndLoop = nor this"}));
}

TEST(CompileScript, MeasurementLinesFollowTheirQuery)
{
    const std::string text = script({"@Procedure", "@BeginLoop", "pm = fetc?", "ref = reading", "= spare",
                                     "lower = -{lim}", "upper = {lim}", "unit = dB", "name = Level at {fsg} MHz",
                                     "@EndLoop", "@EndScript"});
    const powermeter::CompileResult result = CompileScript(text, "GSMScript.txt", kFive);
    ASSERT_FALSE(result.error) << result.error->text;
    // Element 0 is unused, and each of the five passes gives seven lines: the query and the six
    // that belong to it. That makes 36.
    ASSERT_EQ(result.script.size(), 1u + 5u * 7u);
    EXPECT_EQ(result.script.lines[4], "lower = -1.0");
    // Source lines count from 1 at the top of the file, marks included: @Procedure is 1,
    // @BeginLoop 2, the query 3, so "lower" is 6. Messages can thus name the line the user sees in
    // the file.
    EXPECT_EQ(result.script.sourceLines[4], 6u);
    // Counts the lines after the query, not the query itself: ref, the spare line, lower, upper,
    // unit and name.
    EXPECT_EQ(powermeter::MeasurementLength(result.script, 1), 6u);
    EXPECT_TRUE(powermeter::IsMeasurement("pm = fetc?"));
    // A question mark alone does not make a measurement: *opc? takes no limits after it.
    EXPECT_FALSE(powermeter::IsMeasurement("pm = *opc?"));
    EXPECT_FALSE(powermeter::IsMeasurement("pm = init1:imm"));
}

struct BadScript {
    const char* name;
    std::string text;
    std::string title;
    std::string message;
};

class RefusedScript : public testing::TestWithParam<BadScript> {};

TEST_P(RefusedScript, NamesTheFileTheLineAndWhatWasExpected)
{
    const BadScript c = GetParam();
    const powermeter::CompileResult result = CompileScript(c.text, "GSMScript.txt", kFive);
    // Has to stop the test here, since the next lines read through the error.
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->title, c.title);
    EXPECT_EQ(result.error->text, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedScript,
    testing::Values(
        BadScript{"NoProcedure", script({"title = x", "@EndScript"}), "Notification",
                  "GSMScript.txt: there is no \"@Procedure\" line, so there is nothing to run."},
        BadScript{"NoEndScript", script({"@Procedure", "title = x"}), "Notification",
                  "GSMScript.txt: the procedure has no \"@EndScript\" line; the file may have been cut short."},
        BadScript{"LoopClosedByAnotherLoop",
                  script({"@Procedure", "@BeginLoop", "title = a", "@BeginLoop", "@EndLoop", "@EndScript"}),
                  "Developer Notification",
                  "There is an @BeginLoop without an @EndLoop.\r\n\r\nGSMScript.txt, line 2: the loop is not closed "
                  "before line 4."},
        BadScript{"LoopClosedByEndScript", script({"@Procedure", "@BeginLoop", "title = a", "@EndScript"}),
                  "Developer Notification",
                  "There is an @BeginLoop without an @EndLoop.\r\n\r\nGSMScript.txt, line 2: the loop is not closed "
                  "before line 4."},
        BadScript{"MeasurementCutShort",
                  script({"@Procedure", "pm = fetc?", "none = x", "lower = 1", "upper = 2", "@EndScript"}),
                  "Notification", "GSMScript.txt, line 2: the measurement \"pm = fetc?\" has no unit line."},
        BadScript{"RefTakesOneMoreLine",
                  script({"@Procedure", "pm = fetc?", "ref = x", "lower = 1", "upper = 2", "unit = dB", "name = n",
                          "@EndScript"}),
                  "Notification", "GSMScript.txt, line 2: the measurement \"pm = fetc?\" has no name line."},
        BadScript{"LimitNotANumber",
                  script({"@Procedure", "pm = fetc?", "none = x", "lower = 1,5", "upper = 2", "unit = dB",
                          "name = n", "@EndScript"}),
                  "Notification",
                  "GSMScript.txt, line 4: the limit \"1,5\" of the measurement \"pm = fetc?\" is neither a number nor "
                  "\"*\"."},
        BadScript{"BothLimitsStar",
                  script({"@Procedure", "ts = read:txp?", "none = x", "lower = *", "upper = *", "unit = dBm",
                          "name = n", "@EndScript"}),
                  "Notification",
                  "GSMScript.txt, line 2: the measurement \"ts = read:txp?\" has \"*\" for both limits, so it could "
                  "never fail."}),
    testing_support::CaseName());

// Rows are tried in order, so the K3113 lab model gets the CDMA script from a more general row.
// The formats keep the quotation marks they are passed with. An unknown format and an unknown
// model both give no file, but only the first costs a question.
TEST(ScriptFileName, FirstMatchingRowDecidesAndFormatRowsAskTheTestSet)
{
    struct Case {
        const char* model;
        const char* format;
        std::optional<std::string> file;
    };
    for (const Case& c : {Case{"T530 K3101 (GSM Mobile)", "", "GSMScript.txt"},
                          Case{"T530 K3102 (AMPS/136)", "", "AMPSScript.txt"},
                          Case{"T530 K3103 (CDMA 2000)", "", "CDMAScript.txt"},
                          Case{"T530 K3106 (1xEV-DO)", "", "1XEVScript.txt"},
                          Case{"T530 K3113 (CDMA 2000 Lab)", "", "CDMAScript.txt"},  // the earlier row takes it
                          Case{"T530 K3107 (GSM_AMPS)", "\"AMPS\"", "AMPSScript.txt"},
                          Case{"T530 K3110 (GSM/GPRS)", "\"GSM/GPRS\"", "GSM-GPRSScript.txt"},
                          Case{"T530 K3110 (GSM/GPRS)", "\"GPRS\"", "GPRSScript.txt"},
                          Case{"T530 K3115 (Fast)", "\"GSM\"", "GSM-GPRSScript.txt"},
                          Case{"T530 K3107 (GSM_AMPS)", "\"TDMA\"", std::nullopt},
                          Case{"T530 K3199 (Something)", "", std::nullopt}}) {
        SCOPED_TRACE(c.model);
        int asked = 0;
        const std::optional<std::string> file = powermeter::ScriptFileName(c.model, [&] {
            ++asked;
            return std::string(c.format);
        });
        EXPECT_EQ(file, c.file);
        // An empty format marks a case where the model alone decides, and there the callback must
        // not run at all; otherwise it runs exactly once.
        EXPECT_EQ(asked, std::string(c.format).empty() ? 0 : 1);
    }
}

}  // namespace
