/*
 * Checks the version text and the start-up summary of a simulated test set. The summary test
 * builds a bench with the options of one case, lets Check find the instruments, then compares the
 * whole text and counts the option queries it took.
 */
#include "case_name.h"
#include "shell/instrument_summary.h"
#include "platform/version_text.h"
#include "test_bench.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

TEST(VersionText, MajorNumberIsShownAsItsCharacter)
{
    // 66 is the character code of B; the other two numbers are padded to two digits, so 4 and 6
    // become 04 and 06.
    EXPECT_EQ(platform::VersionText(66, 4, 6), "B.04.06");
    EXPECT_EQ(platform::VersionText(65, 12, 0), "A.12.00");
    EXPECT_EQ(platform::ProgramVersionText().size(), 7u);
}

struct SummaryCase {
    const char* name;
    const char* options;
    const char* optionLines;
};

class InstrumentSummary : public testing::TestWithParam<SummaryCase> {};

TEST_P(InstrumentSummary, ListsTheTestSetAndItsOptions)
{
    TestBench t;
    sim::T530Config config = t530Config(1);
    config.options = GetParam().options;
    t.addPowerMeter();
    t.addTestSet(config);
    t.gpib.Check();
    // Drops the traffic of Check, so the count below covers the summary alone.
    t.bench.transcript().clear();

    EXPECT_EQ(shell::InstrumentSummary(t.record, shell::OptionLines(t.gpib)),
              std::string("T530 Wireless Communications Test Set  -   Serial Number:  US44010123\r\n"
                          "Active Application:  K3101  -  Application Revision:  \"A.10.60\"\r\n"
                          "Application Description:  GSM Mobile Test\r\n") +
                  GetParam().optionLines);
    const auto writes = t.writes(kTestSetAddress);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "*opt?"), 2);
}

// Both lists 002 first in the reply but expects the 003 line first: the order of the lines does
// not follow the reply.
INSTANTIATE_TEST_SUITE_P(
    Options, InstrumentSummary,
    testing::Values(SummaryCase{"None", "", ""},
                    SummaryCase{"Option003", "003 Omniloop", "Instrument has Option 003 - Omniloop\r\n"},
                    SummaryCase{"Option002", "002 RF Source 2", "Instrument has Option 002 - RF Source 2\r\n"},
                    SummaryCase{"Both", "002 RF Source 2,003 Omniloop",
                                "Instrument has Option 003 - Omniloop\r\nInstrument has Option 002 - RF Source 2\r\n"}),
    testing_support::CaseName());

}  // namespace
