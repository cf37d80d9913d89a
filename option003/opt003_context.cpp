/*
 * Carries the reporting and table-running steps that the option's tests share. RunTableRows reads
 * a table, writes its title and hands each row to the caller's function, which can add its lines
 * through addMeasurement; the lines are posted after each row.
 */
#include "option003/opt003_context.h"

#include "option003/readings.h"

namespace option003 {

void Opt003Context::waitForRestart(std::int64_t ms, const std::string& purpose)
{
    // A wait set by the owner of the context takes the place of the one on the instrument bus.
    if (restartWait)
        restartWait(ms, purpose);
    else
        gpib.WaitForRestart(instrument::kTestSet, ms, purpose);
}

void Opt003Context::addTitleBlock(const std::string& title)
{
    addLine("");
    addLine(title);
    addLine("");
}

// Only the first point is replaced, and a text without one comes back unchanged: with a comma as
// separator, "-0.5" becomes "-0,5".
std::string Opt003Context::withDecimalSeparator(const std::string& number) const
{
    std::string shown = number;
    const std::size_t point = shown.find('.');
    if (point != std::string::npos)
        shown.replace(point, 1, decimalSeparator);
    return shown;
}

void Opt003Context::addMeasurement(const std::string& name, std::optional<double> value, int decimals,
                                   const std::string& lowerLimit, const std::string& upperLimit,
                                   const std::string& unit, bool noCanDo, std::optional<double> frequencyMHz)
{
    // The value is formatted for the locale here, while the limits are texts that only have their
    // point exchanged, so they keep the decimals they were written with.
    const std::string shown = value ? platform::FormatLocaleNumber(*value, decimals, locale) : kNoReading;
    addLine(resultHandler.GetResults(name, shown, withDecimalSeparator(lowerLimit), withDecimalSeparator(upperLimit),
                                     unit, noCanDo, frequencyMHz));
}

// False means either that the table could not be read or that a row asked to stop; a table without
// rows gives true.
bool RunTableRows(Opt003Context& context, TestTableId table,
                  const std::function<bool(const std::vector<std::string>& fields)>& runSetup)
{
    const TestTableRead read = ReadTestTable(context.programFolder, table);
    // The table is read as a whole first, so an error in a late line stops the test before its
    // first row is run.
    if (!read.ok) {
        context.prompter.tell("Notification", read.error + " The test is stopped.");
        // The report keeps what did not run and why, under the test's own title once the table
        // gave it, after the message is gone; the summary counts it as a failure.
        const std::string file = TestTableFileName(table);
        context.addTitleBlock(read.table.title.empty() ? file : read.table.title);
        context.addLine(read.problem);
        context.addLine(context.resultHandler.GetNotDone(
            read.line == 0 ? "Table " + file + " unreadable" : file + ", line " + std::to_string(read.line),
            "Not run"));
        context.postResult();
        return false;
    }
    context.addTitleBlock(read.table.title);
    for (const TestTableRow& row : read.table.rows) {
        const bool goOn = runSetup(row.fields);
        // Posted before the stop is acted on, so the lines of the row that ended the run still
        // reach the report.
        context.postResult();
        if (!goOn)
            return false;
    }
    return true;
}

}  // namespace option003
