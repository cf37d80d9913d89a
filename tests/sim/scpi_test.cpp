/*
 * Checks the SCPI text layer on its own, with no instrument behind it: splitting a message into
 * commands, matching headers, and reading numbers and parameter lists. Header matching is reached
 * through SplitMessage, so an illegal spelling that yields no nodes counts as no match. Two tables
 * drive the matching and number tests, one test a row, while splitting and parameter lists have
 * tests of their own. Failures in numbers and parameters arrive as a thrown Error and are compared
 * by its SCPI code.
 */
#include "case_name.h"
#include "sim/scpi.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace sim::scpi;

// Whether `spelling` (one command) spells the canonical header, and its suffixes.
std::optional<std::vector<int>> spells(const char* canonical, const char* spelling)
{
    const std::vector<ProgramCommand> commands = SplitMessage(spelling);
    // Text that splits into several commands, or whose header is illegal and so has no nodes,
    // spells nothing.
    if (commands.size() != 1 || commands[0].nodes.empty())
        return std::nullopt;
    std::vector<int> suffixes;
    if (!Pattern(canonical).matches(commands[0].nodes, commands[0].query, &suffixes))
        return std::nullopt;
    // An empty vector still means a match, of a header without "#"; only nullopt means no match.
    return suffixes;
}

struct Spelling {
    const char* name;
    const char* canonical;
    const char* spelling;
    bool matches;
    // One number for the "#" of the canonical header. Digits that belong to the mnemonic itself,
    // as in PL13, are not reported.
    std::vector<int> suffixes;
};

class Spellings : public testing::TestWithParam<Spelling> {};

TEST_P(Spellings, MatchEveryLegalFormAndNothingElse)
{
    const Spelling& c = GetParam();
    const auto suffixes = spells(c.canonical, c.spelling);
    EXPECT_EQ(suffixes.has_value(), c.matches);
    // EXPECT_EQ does not end the test, so the optional is checked before it is dereferenced. A row
    // that is rightly refused has nothing more to compare.
    if (suffixes) {
        EXPECT_EQ(*suffixes, c.suffixes);
    }
}

// The capitals of a canonical node are its short form and the whole word its long form: SYSTem
// takes "syst" and "system" in any case, but not "syste" in between. A node in brackets may be
// left out, and its "#" then still yields 1, as "freq" does for [SENSe#]:FREQuency[:CW].
INSTANTIATE_TEST_SUITE_P(
    Table, Spellings,
    testing::Values(
        Spelling{"ShortLowerCase", "SYSTem:ERRor[:NEXT]?", "syst:err?", true, {}},
        Spelling{"LongUpperCase", "SYSTem:ERRor[:NEXT]?", "SYSTEM:ERROR?", true, {}},
        Spelling{"MixedCaseWithOptionalNode", "SYSTem:ERRor[:NEXT]?", "System:Error:Next?", true, {}},
        Spelling{"LeadingColon", "SYSTem:ERRor[:NEXT]?", ":SYST:ERR?", true, {}},
        Spelling{"NeitherShortNorLong", "SYSTem:ERRor[:NEXT]?", "syste:err?", false, {}},
        Spelling{"TypoInTheMnemonic", "SYSTem:ERRor[:NEXT]?", "systm:err?", false, {}},
        Spelling{"QueryFormOfACommand", "SYSTem:ERRor[:NEXT]?", "syst:err", false, {}},
        Spelling{"SuffixGiven", "PL13:STATe:RFS#:FREQuency", "pl13:stat:rfs2:freq", true, {2}},
        Spelling{"SuffixLeftOutIsOne", "PL13:STATe:RFS#:FREQuency", "PL13:STATE:RFS:FREQUENCY", true, {1}},
        Spelling{"SuffixWhereNoneIsAllowed", "SYSTem:ERRor[:NEXT]?", "syst2:err?", false, {}},
        Spelling{"OptionalFirstNodeWithSuffix", "[SENSe#]:FREQuency[:CW]", "sens2:freq:cw", true, {2}},
        Spelling{"OptionalFirstNodeLeftOut", "[SENSe#]:FREQuency[:CW]", "freq", true, {1}},
        Spelling{"MnemonicEndingInDigits", "PL13:CALibration:STORe", "pl13:cal:stor", true, {}},
        Spelling{"UnderscoreInAMnemonic", "PL13:LATCh:RFINT:EEPROM:PART_NUMBER?", "pl13:latc:rfint:eeprom:part_number?",
                 true, {}},
        Spelling{"CommonCommand", "*OPC?", "*opc?", true, {}},
        Spelling{"CommonCommandWithoutItsStar", "*CLS", "CLS", false, {}}),
    testing_support::CaseName());

TEST(SplitMessage, SemicolonsSeparateCommandsAndRelativeHeadersContinueTheTree)
{
    const std::vector<ProgramCommand> commands =
        SplitMessage("SOUR:FREQ 1 GHZ;POW -10;*OPC;:OUTP ON;DISP:TEXT 'a;b'\n");
    // Fatal on purpose: the indexes below would run past the end of a shorter vector.
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[0].key(), "SOUR:FREQ");
    // The parameter text is kept as sent, unit included; turning it into a number is a later step.
    EXPECT_EQ(commands[0].parameters, "1 GHZ");
    EXPECT_EQ(commands[1].key(), "SOUR:POW");  // relative to the node before
    EXPECT_EQ(commands[2].key(), "*OPC");      // common commands leave the tree where it is
    EXPECT_EQ(commands[3].key(), "OUTP");      // a leading colon goes back to the root
    EXPECT_EQ(commands[4].key(), "DISP:TEXT");
    // The line feed that ends the message is not part of the last parameter either.
    EXPECT_EQ(commands[4].parameters, "'a;b'");  // no split inside a string
}

TEST(SplitMessage, IllegalHeaderHasNoNodes)
{
    // The faults are an empty node, a leading digit, a hyphen and a colon with no mnemonic. Each
    // still gives a command, so at(0) finds one whose empty nodes mark it as illegal.
    for (const char* bad : {"syst::err?", "1syst", "syst:e-r", ":"})
        EXPECT_TRUE(SplitMessage(bad).at(0).nodes.empty()) << bad;
}

struct NumberForm {
    const char* name;
    const char* text;
    Unit unit;
    double value;  // NaN: the error below
    // Compared only when value is NaN; rows that give a number leave it 0.
    int error;
};

class NumberForms : public testing::TestWithParam<NumberForm> {};

TEST_P(NumberForms, ReadAsIeee488NumbersWithTheirUnits)
{
    const NumberForm& c = GetParam();
    // NaN is unequal even to itself, so the marker has to be found with isnan and not with ==.
    if (std::isnan(c.value)) {
        try {
            ParseNumber(c.text, c.unit);
            // Reached only when ParseNumber returned instead of throwing.
            FAIL() << "no error for " << c.text;
        } catch (const Error& error) {
            EXPECT_EQ(error.code(), c.error) << c.text;
        }
        return;
    }
    // Scaling by a suffix may round in the last bits, so the comparison allows a few units in the
    // last place.
    EXPECT_DOUBLE_EQ(ParseNumber(c.text, c.unit), c.value) << c.text;
}

const double kError = std::nan("");

// A suffix scales to the base unit: "1000 mhz" is 1000 x 1e6 = 1e9 Hz, since M before HZ is mega,
// while "500 ms" is 0.5 s. A suffix that does not fit the expected unit gives -131, whether
// unknown or of another quantity; one on a number that takes no unit gives -138.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberForms,
    testing::Values(NumberForm{"Integer", "1000000000", Unit::Hertz, 1e9, 0},
                    NumberForm{"LeadingBlankAndPoint", " .5", Unit::None, 0.5, 0},
                    NumberForm{"Exponent", "6.46098E-04", Unit::None, 6.46098e-4, 0},
                    NumberForm{"SignedExponent", "+1.0E+09", Unit::Hertz, 1e9, 0},
                    NumberForm{"TrailingPoint", "12.", Unit::None, 12, 0},
                    NumberForm{"MegahertzSuffix", "1000 mhz", Unit::Hertz, 1e9, 0},
                    NumberForm{"KilohertzSuffixNoBlank", "250KHZ", Unit::Hertz, 250e3, 0},
                    NumberForm{"GigahertzSuffix", "2.7 GHz", Unit::Hertz, 2.7e9, 0},
                    NumberForm{"DbmSuffix", "-20 DBM", Unit::DbmPower, -20, 0},
                    NumberForm{"DbSuffix", "0.5 dB", Unit::Decibel, 0.5, 0},
                    NumberForm{"MillisecondSuffix", "500 ms", Unit::Seconds, 0.5, 0},
                    NumberForm{"Empty", "", Unit::None, kError, -109},
                    NumberForm{"Word", "ten", Unit::None, kError, -104},
                    NumberForm{"QuotedNumber", "'10'", Unit::None, kError, -104},
                    NumberForm{"LoneSign", "-", Unit::None, kError, -121},
                    NumberForm{"UnknownSuffix", "10 MHX", Unit::Hertz, kError, -131},
                    NumberForm{"SuffixNotAllowed", "10 HZ", Unit::None, kError, -138},
                    NumberForm{"WrongUnitSuffix", "10 DBM", Unit::Hertz, kError, -131},
                    NumberForm{"ExponentTooLarge", "1E999", Unit::None, kError, -123}),
    testing_support::CaseName());

TEST(Parameters, StringsBooleansWordsAndCounts)
{
    // Blanks after the commas are dropped, and a doubled quote inside a string stands for one
    // quote.
    const Parameters p("'rfsrc1_level_sys_loss', 'it''s', ON, 0, s1s2_rfinout");
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p.string(0), "rfsrc1_level_sys_loss");
    EXPECT_EQ(p.string(1), "it's");
    EXPECT_TRUE(p.boolean(2));
    EXPECT_FALSE(p.boolean(3));
    // An unquoted word comes back in upper case, so callers compare it with upper-case names.
    EXPECT_EQ(p.word(4), "S1S2_RFINOUT");
    // Both bounds are inclusive. The same five parameters are too many for expect(0, 4) and too
    // few for expect(6, 6) below.
    EXPECT_NO_THROW(p.expect(5, 5));

    // Gives the code of the Error that the read throws, or 0 when it throws none.
    const auto code = [](auto read) {
        try {
            read();
        } catch (const Error& error) {
            return error.code();
        }
        return 0;
    };
    EXPECT_EQ(code([&] { p.expect(0, 4); }), -108);
    EXPECT_EQ(code([&] { p.expect(6, 6); }), -109);
    EXPECT_EQ(code([&] { (void)p.string(2); }), -104);
    EXPECT_EQ(code([&] { (void)p.word(0); }), -104);
    // An unquoted word is the right type for a boolean but not one of its values, hence -224 and
    // not the type error -104 of the two lines above.
    EXPECT_EQ(code([&] { (void)p.boolean(4); }), -224);
    // Construction and reading are both inside the lambda, so the error may come from either.
    EXPECT_EQ(code([] { (void)Parameters("'open").string(0); }), -150);
    // Empty text is a list of no parameters, not of one empty parameter.
    EXPECT_EQ(Parameters("").size(), 0u);
}

}  // namespace
