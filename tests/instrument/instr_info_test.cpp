/*
 * Checks how an instrument table is read and searched: ParseValue takes out the value, parse pairs
 * a model line with the line below it, and match looks for a model within an identity.
 */
#include "instrument/instr_info.h"

#include <gtest/gtest.h>

namespace {

using instrument::InstrInfoError;
using instrument::InstrInfoTable;
using instrument::ParseValue;

TEST(ParseValue, TextAfterTheFirstEqualsTrimmed)
{
    EXPECT_EQ(ParseValue("@Model = T5300 "), "T5300");
    EXPECT_EQ(ParseValue("a=b=c"), "b=c");
    EXPECT_EQ(ParseValue("  no equals  "), "no equals");
    EXPECT_EQ(ParseValue("@Model="), "");
}

TEST(InstrInfoTable, OnlyModelLinesAndTheLineAfterThemCount)
{
    const InstrInfoTable table = InstrInfoTable::parse(
        "comment\r\n@model=lower case is a comment\r\nx\r\n@Model=VP4418\r\nanything=Power Meter\r\n"
        "@ModelNumber = T5300\r\nType = Test Set\r\n",
        "InstrInfo.txt");
    ASSERT_EQ(table.models().size(), 2u);
    EXPECT_EQ(table.models()[0].model, "VP4418");
    EXPECT_EQ(table.models()[0].type, "Power Meter");
    EXPECT_EQ(table.models()[0].lineNumber, 4);
    EXPECT_EQ(table.models()[1].model, "T5300");
    EXPECT_EQ(table.match("Vantor Instruments,T5300A,1,2")->type, "Test Set");
    EXPECT_EQ(table.match("Other,DMM,1,2"), nullptr);
}

TEST(InstrInfoTable, ModelLineFollowedOnlyByTheFinalLineBreakHasNoType)
{
    // The final line break does not open an empty line that could pass for the type. A type line,
    // in turn, needs no line break after it.
    EXPECT_THROW(InstrInfoTable::parse("@Model=T5300\r\n", "t"), InstrInfoError);
    EXPECT_THROW(InstrInfoTable::parse("@Model=T5300", "t"), InstrInfoError);
    EXPECT_NO_THROW(InstrInfoTable::parse("@Model=T5300\r\nType=Test Set", "t"));
}

}  // namespace
