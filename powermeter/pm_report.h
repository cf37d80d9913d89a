#pragma once

#include "instrument/instrument_record.h"

#include <optional>
#include <string>
#include <vector>

namespace powermeter {

// The report's header: title, the instruments with their serial numbers, the comments when there
// are any, the date and time, then the column heading.
std::vector<std::string> ReportHeader(const instrument::InstrumentRecord& record, const std::string& comments,
                                      const std::string& date, const std::string& time);

// One limit of a measurement: a number, or none ("*").
struct Limit {
    std::optional<double> value;
    std::string text;  // as written in the script
};
Limit ReadLimit(const std::string& text);

// A reading as its row shows it, to two decimals.
inline constexpr int kPrintedDecimals = 2;
double PrintedReading(double reading);
// The judgement of a reading, as its row shows it, against its limits; a side without a limit
// cannot fail.
bool Fails(const Limit& lower, const Limit& upper, double reading);

struct MeasurementRow {
    std::string name;
    Limit lower;
    std::string reading;  // as the report shows it
    Limit upper;
    std::string unit;
    bool failed = false;
};
// The row of the report table; a limit shows in the system's number format, "*" as a blank
// column. Longer fields are cut to their columns so the table stays aligned.
std::string MeasurementLine(const MeasurementRow& row, const std::string& decimalSeparator);
// Only "dB" and "volts" measurements and failures get a row.
bool ReportsRow(const MeasurementRow& row);

// A reading as the report shows it: two decimals in the system's number format, digits grouped,
// cut to 10 characters.
std::string ReadingText(double reading, const std::string& locale);

std::string InvalidMeasurementLine();

// The two report entries that end a pass.
std::vector<std::string> SummaryLines(int measurements, int failures);

}  // namespace powermeter
