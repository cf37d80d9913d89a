/*
 * Checks how a measurement is judged and how the report's lines are laid out, calling the
 * functions directly with no bench or run. Limits go in as text, where a star leaves a side open,
 * and expected lines are exact to the column.
 */
#include "powermeter/pm_report.h"

#include <gtest/gtest.h>

namespace {

using powermeter::Fails;
using powermeter::ReadLimit;

TEST(Judgement, LimitsAreInclusiveAndAStarSideCannotFail)
{
    struct Case {
        const char* lower;
        const char* upper;
        double reading;
        bool fails;
    };
    for (const Case& c : {Case{"*", "1.5", 1.5, false}, Case{"*", "1.5", 1.51, true}, Case{"*", "1.5", -99, false},
                          Case{"-1.0", "*", -1.0, false}, Case{"-1.0", "*", -1.01, true},
                          Case{"-0.5", "0.5", 0.5, false}, Case{"-0.5", "0.5", -0.51, true},
                          Case{"-0.5", "0.5", 0.51, true}, Case{"0.1", "0.3", 0.3, false},
                          // Judged as the row prints it, to two decimals: a row never contradicts its verdict.
                          Case{"-1.2", "1.2", -1.2031, false}, Case{"-1.2", "1.2", -1.2051, true},
                          Case{"-1.2", "1.2", 1.2049, false}, Case{"-1.2", "1.2", 1.2071, true},
                          Case{"*", "1.5", 1.504, false}, Case{"-1.0", "*", -1.006, true}}) {
        SCOPED_TRACE(std::string(c.lower) + " .. " + c.upper + " : " + std::to_string(c.reading));
        // 1.504 is judged as 1.50 and passes an upper limit of 1.5, while -1.006 becomes -1.01 and
        // fails a lower limit of -1.0.
        EXPECT_EQ(Fails(ReadLimit(c.lower), ReadLimit(c.upper), c.reading), c.fails);
    }
}

TEST(MeasurementLine, FillsTheColumnsOfTheHeading)
{
    // The reading arrives already formatted, while the limits take the separator passed in: -1.0
    // prints as -1,0, and the star prints as blanks.
    const powermeter::MeasurementRow row{"Level at 824.01 MHz", ReadLimit("-1.0"), "-0,12", ReadLimit("*"), "dB", true};
    const std::string line = powermeter::MeasurementLine(row, ",");
    EXPECT_EQ(line, "Level at 824.01 MHz" + std::string(26, ' ') + "-1,0      -0,12               dB     Fail");
    EXPECT_EQ(line.find("-1,0"), 45u);
    EXPECT_EQ(line.find("dB"), 75u);
    EXPECT_TRUE(powermeter::ReportsRow(row));
    // A passing dBm row is left out of the report, while a passing row in volts is kept.
    EXPECT_FALSE(powermeter::ReportsRow({"Power", ReadLimit("-1"), "1", ReadLimit("1"), "dBm", false}));
    EXPECT_TRUE(powermeter::ReportsRow({"Null", ReadLimit("-1"), "1", ReadLimit("1"), "volts", false}));
    EXPECT_EQ(powermeter::InvalidMeasurementLine().size(), 20u + 62u + 4u);
}

TEST(ReadingText, TwoDecimalsGroupedAndCutToTenCharacters)
{
    EXPECT_EQ(powermeter::ReadingText(-0.124, "en_US"), "-0.12");
    // The double nearest 1.005 lies just below it, so it rounds down.
    EXPECT_EQ(powermeter::ReadingText(1.005, "de_DE"), "1,00");
    // The full text 123,456,789.00 has 14 characters; the cut drops whole digits as well as
    // decimals.
    EXPECT_EQ(powermeter::ReadingText(123456789.0, "en_US"), "123,456,78");
}

TEST(ReportHeader, NamesEveryInstrumentAndTheCommentsWhenThereAreAny)
{
    instrument::InstrumentRecord record;
    record.InstrType = {"Power Meter", "Test Set", "Signal Generator"};
    record.InstrModel = {"VP4418", "T530 K3101 (GSM Mobile)", "VG4433"};
    record.InstrSerial = {"MY1", "US44010123", "US2"};
    record.RFIntPartNumber = "K3200-40017";
    record.RFIntSerialNumber = "US12345678";
    const std::vector<std::string> plain = powermeter::ReportHeader(record, "", "12/13/2026", "09:05:07");
    ASSERT_EQ(plain.size(), 6u + 4u);
    // Lines are centred on column 42: the indent is 42 less half the length, rounded down, here 42
    // - 28 for 57 characters.
    EXPECT_EQ(plain[1], std::string(14, ' ') + "Test Set T530 K3101 (GSM Mobile) Serial Number US44010123");
    EXPECT_NE(plain[3].find("Signal Generator VG4433 Serial Number US2"), std::string::npos);
    EXPECT_NE(plain[4].find("Power Meter VP4418 Serial Number MY1"), std::string::npos);
    EXPECT_EQ(plain[5], std::string(31, ' ') + "12/13/2026 at 09:05:07");
    EXPECT_EQ(plain[7].substr(0, 45), std::string(45, ' '));
    const std::vector<std::string> commented = powermeter::ReportHeader(record, "Bench 4", "12/13/2026", "09:05:07");
    // The comment's three lines go in ahead of the date; an empty line centred the same way is 42
    // spaces.
    ASSERT_EQ(commented.size(), plain.size() + 3);
    EXPECT_EQ(commented[5], std::string(42, ' '));
    EXPECT_EQ(commented[6], std::string(34, ' ') + "Comments: Bench 4");
}

TEST(SummaryLines, CountThePass)
{
    // The line break is an element of its own, so the summary stays the last line.
    EXPECT_EQ(powermeter::SummaryLines(27, 1),
              (std::vector<std::string>{"\r\n", "Summary: 27 measurements made, 1 failures."}));
}

}  // namespace
