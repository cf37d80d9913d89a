/*
 * Checks visa::matchesResourcePattern against a table of patterns and names, one test for each
 * row.
 */
#include "visa/resource_pattern.h"

#include <gtest/gtest.h>

namespace {

struct PatternCase {
    const char* pattern;
    const char* name;
    bool matches;
};

class ResourcePattern : public testing::TestWithParam<PatternCase> {};

TEST_P(ResourcePattern, Matches)
{
    const PatternCase c = GetParam();
    EXPECT_EQ(visa::matchesResourcePattern(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

// The rows fix that [0-9]* also takes no digit (GPIB::14), that letter case is ignored, and that
// ?* takes an empty name while ?+ does not. A pattern must cover the whole name: [^0-9]+ refuses
// "a1" although its "a" fits. A backslash makes the star literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResourcePattern,
    testing::Values(PatternCase{"GPIB[0-9]*::?*INSTR", "GPIB0::14::INSTR", true},
                    PatternCase{"GPIB[0-9]*::?*INSTR", "GPIB::14::INSTR", true},
                    PatternCase{"GPIB[0-9]*::?*INSTR", "GPIB12::3::0::INSTR", true},
                    PatternCase{"GPIB[0-9]*::?*INSTR", "gpib0::14::instr", true},
                    PatternCase{"GPIB[0-9]*::?*INSTR", "GPIB0::INTFC", false},
                    PatternCase{"GPIB[0-9]*::?*INSTR", "ASRL1::INSTR", false},
                    PatternCase{"GPIB[0-9]*::?*INSTR", "GPIBx::1::INSTR", false},
                    PatternCase{"?*", "", true}, PatternCase{"?+", "", false},
                    PatternCase{"[^0-9]+", "abc", true}, PatternCase{"[^0-9]+", "a1", false},
                    PatternCase{"a\\*", "a*", true}, PatternCase{"a\\*", "aa", false}));

}  // namespace
