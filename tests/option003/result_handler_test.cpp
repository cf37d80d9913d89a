#include "case_name.h"
#include "option003/result_handler.h"
#include "platform/program_end.h"
#include "platform/scripted_prompter.h"

#include <gtest/gtest.h>

namespace {

using option003::clsResultHandler;

struct JudgeCase {
    const char* name;
    const char* result;
    const char* lower;
    const char* upper;
    bool fails;
};

class Judging : public testing::TestWithParam<JudgeCase> {};

TEST_P(Judging, FailsOnlyOutsideTheLimits)
{
    platform::ScriptedPrompter prompter;
    const bool factory = false;
    clsResultHandler handler(prompter, factory, ".");
    const JudgeCase& c = GetParam();
    const std::string line = handler.GetResults("Point", c.result, c.lower, c.upper, "dB", false);
    EXPECT_EQ(line.size() > 82 && line.substr(82) == "Fail", c.fails) << "[" << line << "]";
    EXPECT_EQ(handler.Fail(), c.fails ? 1 : 0);
    EXPECT_EQ(handler.FailureFlag(), c.fails);
    EXPECT_EQ(handler.Meas(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Judging,
    testing::Values(JudgeCase{"Inside", "20.47", "12", "28", false}, JudgeCase{"AtUpper", "28", "12", "28", false},
                    JudgeCase{"AtLower", "12", "12", "28", false}, JudgeCase{"AboveUpper", "28.01", "12", "28", true},
                    JudgeCase{"BelowLower", "11.99", "12", "28", true},
                    JudgeCase{"OnlyUpper", "1.6", "", "1.5", true}, JudgeCase{"OnlyLower", "-3", "-2", "", true},
                    JudgeCase{"NoLimitsRecordsText", "Unsuccessful", "", "", false},
                    JudgeCase{"NoNumberAgainstLimitsFails", "", "-1", "1", true},
                    JudgeCase{"GarbageAgainstLimitsFails", "n/a", "-1", "1", true},
                    JudgeCase{"NegativeInside", "-0.5", "-1", "1", false}),
    testing_support::CaseName());

TEST(ResultHandler, LineFollowsTheReportColumns)
{
    platform::ScriptedPrompter prompter;
    const bool factory = false;
    clsResultHandler handler(prompter, factory, ".");
    EXPECT_EQ(handler.GetResults("Path Loss, 1000 MHz", "20.47", "12", "28", "dB", false),
              "Path Loss, 1000 MHz" + std::string(26, ' ') + "12" + std::string(8, ' ') + "20.47" +
                  std::string(5, ' ') + "28" + std::string(8, ' ') + "dB" + std::string(5, ' '));
    const std::string cut = handler.GetResults(std::string(46, 'N'), "Unsuccessful", "", "", "", false);
    EXPECT_EQ(cut.substr(0, 46), std::string(45, 'N') + " ");
    EXPECT_EQ(cut.substr(55, 10), "Unsuccessf");
}

TEST(ResultHandler, NotSetUpAsAskedIsMarkedOnlyInTheFactoryMode)
{
    platform::ScriptedPrompter prompter;
    bool factory = false;
    clsResultHandler handler(prompter, factory, ".");
    EXPECT_EQ(handler.GetResults("P", "5", "", "1", "dB", true).substr(82), "Fail");
    factory = true;
    EXPECT_EQ(handler.GetResults("P", "5", "", "1", "dB", true).substr(82), "Fail*");
    EXPECT_EQ(handler.GetResults("P", "0", "", "1", "dB", true).substr(82), "*");
}

TEST(ResultHandler, CountsPassesAndTransfers)
{
    platform::ScriptedPrompter prompter;
    const bool factory = false;
    clsResultHandler handler(prompter, factory, ".");
    for (int i = 0; i < 12; ++i)
        handler.GetResults("P", i < 5 ? "9" : "0", "", "1", "dB", false);
    handler.ClearAllCounts();
    handler.XferCounts();
    EXPECT_EQ(handler.AccMeas(), 12);
    EXPECT_EQ(handler.AccFail(), 5);
    handler.ClearCounts();
    EXPECT_EQ(handler.Meas(), 0);
    EXPECT_TRUE(handler.FailureFlag());  // stays until acknowledged
    handler.ClearFailureFlag();
    EXPECT_FALSE(handler.FailureFlag());
}

TEST(ResultHandler, NumbersInACommaLocale)
{
    platform::ScriptedPrompter prompter;
    const bool factory = false;
    clsResultHandler handler(prompter, factory, ",");
    EXPECT_EQ(handler.GetResults("P", "1,25", "", "1,5", "dB", false).size(), 82u);  // passes
    EXPECT_EQ(handler.GetResults("P", "1,75", "", "1,5", "dB", false).substr(82), "Fail");
}

TEST(ResultHandler, CountBeyondItsRangeEndsTheProgram)
{
    platform::ScriptedPrompter prompter;
    const bool factory = false;
    clsResultHandler handler(prompter, factory, ".");
    for (int i = 0; i < 32767; ++i)
        handler.GetResults("P", "0", "", "", "", false);
    EXPECT_THROW(handler.GetResults("P", "0", "", "", "", false), platform::ProgramEnd);
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].prompt.title, "Linkwright");
    EXPECT_EQ(prompter.shown()[0].prompt.text, "Result from DUT was improper for some reason. Program will end.");
}

}  // namespace
