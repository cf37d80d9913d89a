/*
 * Turns instrument data and readings into the fixed-width lines of the report, and judges the
 * readings. ReadLimit() parses a limit from the script, Fails() compares it with the rounded
 * reading, ReportsRow() decides whether a row is shown and MeasurementLine() lays it out. The
 * functions keep no state. PrintedReading() and ReadingText() share kPrintedDecimals, which ties
 * the judged number to the shown one.
 */
#include "powermeter/pm_report.h"

#include "platform/locale_info.h"
#include "platform/text.h"
#include "results/report_columns.h"

#include <cmath>

namespace powermeter {
namespace {

using instrument::kPowerMeter;
using instrument::kSignalGenerator;
using instrument::kTestSet;

std::string padded(const std::string& text, std::size_t width)
{
    // A text as wide as its column fills it completely, with no blank before the next.
    return text.size() >= width ? text.substr(0, width) : text + std::string(width - text.size(), ' ');
}

std::string instrumentLine(const instrument::InstrumentRecord& record, int instrument)
{
    const auto i = static_cast<std::size_t>(instrument);
    return record.InstrType[i] + " " + record.InstrModel[i] + " Serial Number " + record.InstrSerial[i];
}

std::string limitText(const Limit& limit, const std::string& decimalSeparator)
{
    if (!limit.value)
        return {};
    // The limit keeps the digits written in the script and only its point changes: "-1.2" with a
    // comma as separator shows as "-1,2".
    std::string text = limit.text;
    const std::size_t point = text.find('.');
    if (point != std::string::npos)
        text.replace(point, 1, decimalSeparator);
    return text;
}

}  // namespace

std::vector<std::string> ReportHeader(const instrument::InstrumentRecord& record, const std::string& comments,
                                      const std::string& date, const std::string& time)
{
    std::vector<std::string> lines;
    const auto add = [&lines](const std::string& text) {
        // One text can give several centred lines, and each becomes an entry of its own.
        for (std::string& line : results::CentredLines(text))
            lines.push_back(std::move(line));
    };
    add("RF POWER METER ACCURACY TEST RESULTS");
    add(instrumentLine(record, kTestSet));
    add("RFIO Part Number " + record.RFIntPartNumber + ", Serial Number " + record.RFIntSerialNumber);
    add(instrumentLine(record, kSignalGenerator));
    add(instrumentLine(record, kPowerMeter));
    if (!comments.empty()) {
        add("");
        add("Comments: " + comments);
        add("");
    }
    add(date + " at " + time);
    lines.emplace_back("");
    for (const char* heading : results::kColumnHeadings)
        lines.emplace_back(heading);
    return lines;
}

Limit ReadLimit(const std::string& text)
{
    if (text == "*")
        return {std::nullopt, text};
    return {platform::parseDecimal(text), text};
}

double PrintedReading(double reading)
{
    // Rounds by formatting and parsing back, so -1.2031 gives -1.2. Should the text not parse, the
    // reading is used as it is.
    return platform::parseDecimal(platform::formatFixed(reading, kPrintedDecimals)).value_or(reading);
}

bool Fails(const Limit& lower, const Limit& upper, double reading)
{
    // The reading as its row shows it, so a row never prints a reading inside its limits beside
    // "Fail" (-1.2031 shows as -1.20 against -1.2), nor one outside without it. Judged in the
    // single precision the readings and limits are kept in, so a reading equal to its limit as
    // written passes.
    const auto single = [](double value) { return static_cast<float>(value); };
    const double printed = PrintedReading(reading);
    // With a lower limit of -1.2, a reading of -1.2031 is judged as -1.2 and passes, while -1.206
    // is judged as -1.21 and fails.
    if (lower.value && single(*lower.value) > single(printed))
        return true;
    return upper.value && single(printed) > single(*upper.value);
}

std::string MeasurementLine(const MeasurementRow& row, const std::string& decimalSeparator)
{
    // The columns add up to 82 characters, after which "Fail" stands.
    return padded(row.name, 45) + padded(limitText(row.lower, decimalSeparator), 10) + padded(row.reading, 10) +
           padded(limitText(row.upper, decimalSeparator), 10) + padded(row.unit, 7) + (row.failed ? "Fail" : "");
}

bool ReportsRow(const MeasurementRow& row)
{
    return row.unit == "dB" || row.unit == "volts" || row.failed;
}

std::string ReadingText(double reading, const std::string& locale)
{
    // 10 characters is also the width of the reading's column in MeasurementLine().
    return platform::FormatLocaleNumber(reading, kPrintedDecimals, locale).substr(0, 10);
}

std::string InvalidMeasurementLine()
{
    // The 20 characters of text and 62 blanks make 82, which puts "Fail" under the same column as
    // in MeasurementLine().
    return "Measurement invalid." + std::string(62, ' ') + "Fail";
}

std::vector<std::string> SummaryLines(int measurements, int failures)
{
    // The first entry is itself a line break, so entries joined by line breaks show two blank
    // lines before the summary.
    return {"\r\n", "Summary: " + std::to_string(measurements) + " measurements made, " + std::to_string(failures) +
                        " failures."};
}

}  // namespace powermeter
