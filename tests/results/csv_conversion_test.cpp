/*
 * Builds small fixed-column reports with SampleReport, converts them with ConvertReportToCsv and
 * reads the result back with ParseCsv, so that rows are compared field by field. Where quoting and
 * line ends matter, the raw CSV text is examined instead. A refused conversion has ok false and
 * its reason in error, so the cases that look at the CSV assert ok first.
 */
#include "results/csv_conversion.h"
#include "csv_reader.h"
#include "sample_report.h"

#include <gtest/gtest.h>

namespace {

using testing_support::ParseCsv;
using testing_support::SampleReport;

TEST(CsvConversion, RoundTripKeepsNamesLimitsValuesAndUnits)
{
    // The names hold commas, so they come back as one field only if the CSV quotes them. The last
    // two rows leave limits or the unit empty, which must stay empty fields in their own places.
    const std::vector<testing_support::SampleMeasurement> measurements = {
        {"Path Loss, 1000 MHz", "12", "20.47", "28", "dB"},
        {"Fast Detector, 824 MHz, -20 dBm", "-0.8", "0.95", "0.8", "dB"},
        {"Estimated Rho, 1850 MHz", "0.97", "0.9991", "", ""},
        {"Result only", "", "Success", "", ""},
    };
    const std::string report = SampleReport({{"Loopback Path Loss", measurements}});
    const results::CsvConversion conversion = results::ConvertReportToCsv(report);
    ASSERT_TRUE(conversion.ok) << conversion.error;
    const auto rows = ParseCsv(conversion.csv);

    // Heading rows, the two column headings, then the block's title row and the measurements.
    std::size_t at = 0;
    // Rows are checked relative to the column heading, so the number of heading rows above it may
    // change. The bound on the loop turns a missing heading into a failed assertion below.
    while (at < rows.size() && rows[at] != std::vector<std::string>{"Measurement Name", "Limit", "Actual", "Limit", "Unit", "Fail"})
        ++at;
    ASSERT_LT(at, rows.size());
    EXPECT_EQ(rows[at - 1], (std::vector<std::string>{"", "Lower", "", "Upper", "", ""}));
    EXPECT_EQ(rows[at + 2], (std::vector<std::string>{"Loopback Path Loss", "", "", "", "", ""}));
    for (std::size_t i = 0; i < measurements.size(); ++i) {
        const auto& m = measurements[i];
        // Only the second measurement fails: 0.95 is above its upper limit of 0.8. The summary's
        // count of 1 agrees.
        const std::string fail = i == 1 ? "Fail" : "";
        EXPECT_EQ(rows[at + 4 + i], (std::vector<std::string>{m.name, m.lower, m.actual, m.upper, m.unit, fail}));
    }
    // The four measurements fill at + 4 to at + 7, two rows follow, and the summary stands at at +
    // 10 as a single field.
    EXPECT_EQ(rows[at + 4 + measurements.size() + 2], (std::vector<std::string>{"Summary: 4 measurements made, 1 failures."}));
    EXPECT_EQ(rows.front(), (std::vector<std::string>{"", "", "", "", "", ""}));
    EXPECT_EQ(rows[3][0], "T530 K3103 Wireless Communications Test Set");
}

TEST(CsvConversion, ApostropheBecomesAnEscapedDoubleQuote)
{
    const std::string report = SampleReport({{"Block", {{"Operator's check", "", "1", "2", "dB"}}}});
    const results::CsvConversion conversion = results::ConvertReportToCsv(report);
    ASSERT_TRUE(conversion.ok);
    // Searched in the raw text because the doubled quote is an escape: ParseCsv would give back
    // one double quote.
    EXPECT_NE(conversion.csv.find("\"Operator\"\"s check\",\"\",\"1\",\"2\",\"dB\",\"\"\r\n"), std::string::npos);
    EXPECT_EQ(conversion.csv.substr(conversion.csv.size() - 5), "\"\r\n\r\n");
}

// The converted row whose first field is `name`; empty when there is none.
std::vector<std::string> rowNamed(const std::string& csv, const std::string& name)
{
    // The first match wins, so a name that occurs in several blocks gives only its earliest row.
    for (const auto& row : ParseCsv(csv)) {
        if (!row.empty() && row[0] == name)
            return row;
    }
    return {};
}

// Every column filled to its edge and written out by hand, not by the code under test: a split
// one column off shows here.
TEST(CsvConversion, FullWidthLineSplitsAtTheReportColumns)
{
    //                         name, columns 1 to 45                        lower     actual    upper     unit   fail
    const std::string line = "Fast Detector Power Accuracy, 1850 MHz, -20dB-123.456781234.567899999.99999dBm/MHzFail*";
    std::string report = SampleReport({{"Block", {{"X", "", "1", "", ""}}}});
    // The 2 skips the line break, so the replacement starts at the X and stops before the next
    // line break, leaving the report's other lines untouched.
    const std::size_t at = report.find("\r\nX ") + 2;
    report.replace(at, report.find("\r\n", at) - at, line);
    const results::CsvConversion conversion = results::ConvertReportToCsv(report);
    ASSERT_TRUE(conversion.ok) << conversion.error;
    EXPECT_EQ(rowNamed(conversion.csv, "Fast Detector Power Accuracy, 1850 MHz, -20dB"),
              (std::vector<std::string>{"Fast Detector Power Accuracy, 1850 MHz, -20dB", "-123.45678", "1234.56789",
                                        "9999.99999", "dBm/MHz", "Fail*"}));
}

// A line of the results that is no measurement (a group title, a message) is one field whole,
// however far it reaches into the measurement columns.
TEST(CsvConversion, TextLinesOfTheResultsStayWhole)
{
    // Names end at column 45. The first title has 47 characters, so a split by column would put
    // its last two, "cy", in the lower limit.
    const std::string titles[] = {
        "GSM/GPRS transmitter power measurement accuracy",           // into the lower limit's column
        "IQ, Digital Average Power, and Channel Power Calibrations",  // into the actual value's
        "IQ calibration for RF Source 1 successful",                  // within the name's
    };
    // Each title heads a block with a real measurement, so one conversion must keep the titles
    // whole and still split the measurement.
    std::vector<std::pair<std::string, std::vector<testing_support::SampleMeasurement>>> blocks;
    for (const std::string& title : titles)
        blocks.push_back({title, {{"Path Loss, 400 MHz", "12", "19.34", "28", "dB"}}});
    const results::CsvConversion conversion = results::ConvertReportToCsv(SampleReport(blocks));
    ASSERT_TRUE(conversion.ok) << conversion.error;
    for (const std::string& title : titles)
        EXPECT_EQ(rowNamed(conversion.csv, title), (std::vector<std::string>{title, "", "", "", "", ""})) << title;
    EXPECT_EQ(rowNamed(conversion.csv, "Path Loss, 400 MHz"),
              (std::vector<std::string>{"Path Loss, 400 MHz", "12", "19.34", "28", "dB", ""}));
}

TEST(CsvConversion, DoubleQuoteInANameReadsBackIntact)
{
    // A double quote comes back as itself, and an apostrophe also becomes one, so the CSV no
    // longer tells the two apart.
    const std::string name = "Level \"A\", 900 MHz";
    const results::CsvConversion conversion = results::ConvertReportToCsv(SampleReport({{"Block", {{name, "-1", "0.5", "1", "dB"}}}}));
    ASSERT_TRUE(conversion.ok);
    EXPECT_EQ(rowNamed(conversion.csv, name), (std::vector<std::string>{name, "-1", "0.5", "1", "dB", ""}));
}

TEST(CsvConversion, ReportsWithoutTheirLandmarksAreRefused)
{
    const std::string report = SampleReport({{"Block", {{"P", "", "1", "2", "dB"}}}});
    std::string noLower = report;
    // Changing one letter's case is enough for refusal: the heading is matched case-sensitively.
    noLower.replace(noLower.find("Lower"), 5, "lower");
    EXPECT_FALSE(results::ConvertReportToCsv(noLower).ok);
    EXPECT_EQ(results::ConvertReportToCsv(noLower).error, "the report has no column heading line with \"Lower\"");
    const std::string noSummary = report.substr(0, report.find("Summary"));
    EXPECT_EQ(results::ConvertReportToCsv(noSummary).error, "the report has no \"Summary\" line");
    // An empty report lacks both landmarks; only the refusal is checked, not which reason is
    // given.
    EXPECT_FALSE(results::ConvertReportToCsv("").ok);
}

}  // namespace
