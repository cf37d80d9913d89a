/*
 * Pins how clsResultHandler judges a value against its limits, lays out the report line and keeps
 * its counts. Two case tables drive the judging through GetResults, the second with German as well
 * as US number notation; single tests cover the columns, the factory mark, the counts and the end
 * of the program on overflow. The tests build their own handler on a ScriptedPrompter, so counts
 * start at zero and prompts can be inspected afterwards.
 */
#include "case_name.h"
#include "option003/result_handler.h"
#include "platform/program_end.h"
#include "platform/scripted_prompter.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using option003::clsResultHandler;

// The factory flag is read at every call, so the handler must never hold a temporary one.
static_assert(!std::is_constructible_v<clsResultHandler, platform::Prompter&, bool, platform::LocaleId>);
// This keeps the assertion above meaningful: a lasting bool is accepted, so the temporary is
// refused for being one and not because the constructor's other parameters changed.
static_assert(std::is_constructible_v<clsResultHandler, platform::Prompter&, const bool&, platform::LocaleId>);

// Value and limits are text, as GetResults takes them. An empty limit leaves that side open.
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
    clsResultHandler handler(prompter, factory, "en_US");
    const JudgeCase& c = GetParam();
    const std::string line = handler.GetResults("Point", c.result, c.lower, c.upper, "dB", false);
    // The fixed columns fill 82 characters and the verdict follows them. The size is tested first
    // because substr throws when its start lies beyond the end of the line.
    EXPECT_EQ(line.size() > 82 && line.substr(82) == "Fail", c.fails) << "[" << line << "]";
    EXPECT_EQ(handler.Fail(), c.fails ? 1 : 0);
    EXPECT_EQ(handler.FailureFlag(), c.fails);
    EXPECT_EQ(handler.Meas(), 1);
}

// Both limits belong to the allowed range: 12 and 28 pass, 11.99 and 28.01 fail. Text that is no
// number fails once a limit is given, but passes with none, as there is nothing to compare it
// with.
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
    clsResultHandler handler(prompter, factory, "en_US");
    // The name has 19 characters, so 26 blanks fill its 45 columns. A pass adds nothing after the
    // unit's padding.
    EXPECT_EQ(handler.GetResults("Path Loss, 1000 MHz", "20.47", "12", "28", "dB", false),
              "Path Loss, 1000 MHz" + std::string(26, ' ') + "12" + std::string(8, ' ') + "20.47" +
                  std::string(5, ' ') + "28" + std::string(8, ' ') + "dB" + std::string(5, ' '));
    // A name of 46 letters is cut to 45, and the blank after it already belongs to the empty lower
    // limit. The value is cut to its ten columns in the same way.
    const std::string cut = handler.GetResults(std::string(46, 'N'), "Unsuccessful", "", "", "", false);
    EXPECT_EQ(cut.substr(0, 46), std::string(45, 'N') + " ");
    EXPECT_EQ(cut.substr(55, 10), "Unsuccessf");
}

TEST(ResultHandler, NotSetUpAsAskedIsMarkedOnlyInTheFactoryMode)
{
    platform::ScriptedPrompter prompter;
    bool factory = false;
    clsResultHandler handler(prompter, factory, "en_US");
    EXPECT_EQ(handler.GetResults("P", "5", "", "1", "dB", true).substr(82), "Fail");
    // The handler refers to this variable, so the change reaches the next call without a new
    // handler. The star follows a failure's verdict and stands alone after a pass.
    factory = true;
    EXPECT_EQ(handler.GetResults("P", "5", "", "1", "dB", true).substr(82), "Fail*");
    EXPECT_EQ(handler.GetResults("P", "0", "", "1", "dB", true).substr(82), "*");
}

TEST(ResultHandler, CountsPassesAndTransfers)
{
    platform::ScriptedPrompter prompter;
    const bool factory = false;
    clsResultHandler handler(prompter, factory, "en_US");
    // Both counts grow with every measurement, a transfer or not.
    handler.GetResults("P", "9", "", "1", "dB", false);
    handler.GetResults("P", "0", "", "1", "dB", false);
    EXPECT_EQ(handler.AccMeas(), 2);
    EXPECT_EQ(handler.AccFail(), 1);
    EXPECT_EQ(handler.Meas(), 2);
    EXPECT_EQ(handler.Fail(), 1);
    handler.ClearCounts();
    // Twelve measurements, five of them failing, must give exactly 12 and 5 in the accumulated
    // counts; 14 and 6 would mean that the first two were still in them.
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

struct LocaleCase {
    const char* name;
    const char* locale;
    const char* result;
    const char* lower;
    const char* upper;
    bool fails;
};

class JudgingInTheUsersLocale : public testing::TestWithParam<LocaleCase> {};

// Values and limits come as the user's locale writes them, grouping included.
TEST_P(JudgingInTheUsersLocale, ReadsTheNumbersAsTheLocaleWritesThem)
{
    const LocaleCase& c = GetParam();
    platform::ScriptedPrompter prompter;
    const bool factory = false;
    clsResultHandler handler(prompter, factory, c.locale);
    handler.GetResults("P", c.result, c.lower, c.upper, "dB", false);
    EXPECT_EQ(handler.Fail(), c.fails ? 1 : 0);
}

// In de_DE "1.234,5" is 1234.5 and lies between 1000 and 2000.25. The limits of the last case are
// chosen to expose a wrong reading: 12.5 taken as 125 would lie between 100 and 200 and pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgingInTheUsersLocale,
    testing::Values(LocaleCase{"CommaDecimalInside", "de_DE", "1,25", "", "1,5", false},
                    LocaleCase{"CommaDecimalAbove", "de_DE", "1,75", "", "1,5", true},
                    LocaleCase{"GroupedWithPointsInside", "de_DE", "1.234,5", "1.000", "2.000,25", false},
                    LocaleCase{"GroupedWithCommasInside", "en_US", "1,234.5", "1,000", "2,000.25", false},
                    LocaleCase{"GroupedWithCommasAbove", "en_US", "2,000.5", "1,000", "2,000.25", true},
                    // A point where the locale groups by three is no number: never 125, a failure.
                    LocaleCase{"PointInACommaLocaleIsNoNumber", "de_DE", "12.5", "100", "200", true}),
    testing_support::CaseName());

TEST(ResultHandler, CountBeyondItsRangeEndsTheProgram)
{
    platform::ScriptedPrompter prompter;
    const bool factory = false;
    clsResultHandler handler(prompter, factory, "en_US");
    // 32767 is the largest signed 16-bit value. The loop fills the count to the brim without
    // limits, so nothing fails, and the next call is the first that cannot be counted.
    for (int i = 0; i < 32767; ++i)
        handler.GetResults("P", "0", "", "", "", false);
    EXPECT_THROW(handler.GetResults("P", "0", "", "", "", false), platform::ProgramEnd);
    // One prompt in total also shows that the calls before the last one raised none.
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].prompt.title, "Linkwright");
    EXPECT_EQ(prompter.shown()[0].prompt.text, "Result from DUT was improper for some reason. Program will end.");
}

}  // namespace
