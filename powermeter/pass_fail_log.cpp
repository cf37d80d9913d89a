/*
 * Builds "^"-separated result records, lays them out as table rows, and keeps the log file and the
 * displayed text in step. SwitchOn rebuilds the text from the file and opens the gate that
 * LogSummary checks; after that, each summary goes to both the text and the file. Clear removes
 * the file first and resets the text once that has worked.
 */
#include "powermeter/pass_fail_log.h"

#include "platform/text.h"
#include "platform/text_file.h"

#include <system_error>

namespace powermeter {
namespace {

std::string column(const std::string& text, std::size_t width)
{
    // A text that exactly fills the column is cut too: 12 characters at width 12 become 11 and a
    // blank.
    if (text.size() >= width)
        return text.substr(0, width - 1) + " ";
    return text + std::string(width - text.size(), ' ');
}

}  // namespace

std::string LogRecord(const std::string& modelText, const std::string& serial, bool passed, const std::string& date,
                      const std::string& time)
{
    return modelText + "^" + serial + "^RF Power^" + (passed ? "Pass" : "Fail") + "^" + date + "^" + time + "^";
}

std::string LogHeader()
{
    return std::string(40, ' ') + "Pass/Fail Log\r\n\r\n" + "Test Set" + std::string(22, ' ') +
           "Serial      Test       Pass/Fail  Date        Time\r\n" + std::string(28, '=') +
           "  ==========  =========  =========  ==========  ========\r\n";
}

std::string LogDisplayLine(const std::string& record)
{
    // These widths must match LogHeader's heading, where "Test Set" and 22 blanks make the first
    // 30. Fields a short record lacks become blank columns.
    static const std::size_t kWidths[] = {30, 12, 11, 11, 12};
    const std::vector<std::string> fields = platform::split(record, '^');
    std::string line;
    for (std::size_t i = 0; i < 5; ++i)
        line += column(i < fields.size() ? fields[i] : std::string(), kWidths[i]);
    return line + (fields.size() > 5 ? fields[5] : std::string()) + "\r\n";
}

PassFailLog::PassFailLog(std::filesystem::path folder) : file_(std::move(folder) / kFileName) {}

void PassFailLog::SwitchOn()
{
    // Starting over from the heading keeps a second switch-on from listing the records twice.
    logText_ = LogHeader();
    std::string text;
    if (platform::ReadWholeFile(file_, &text)) {
        std::vector<std::string> lines = platform::splitCrLf(text);
        lines.pop_back();  // what follows the last line end is no complete record
        for (const std::string& line : lines)
            logText_ += LogDisplayLine(line);
    }
    logOn_ = true;
}

platform::WriteResult PassFailLog::LogSummary(const std::string& modelText, const std::string& serial, bool passed,
                                              const std::string& date, const std::string& time)
{
    if (!logOn_)
        return {};
    const std::string record = LogRecord(modelText, serial, passed, date, time);
    logText_ += LogDisplayLine(record);
    // A folder that cannot be made is not reported here; the append then fails and its error
    // reaches the caller.
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    platform::WriteResult written = platform::AppendLine(file_, record);
    if (!written)
        written.error = "The pass/fail log " + file_.string() + " could not be written: " + written.error;
    return written;
}

platform::WriteResult PassFailLog::Clear()
{
    std::error_code error;
    // A file that does not exist sets no error, so clearing an absent log succeeds.
    std::filesystem::remove(file_, error);
    if (error)
        return {false, "The log " + file_.string() + " could not be deleted: " + error.message()};
    logText_ = LogHeader();
    return {};
}

}  // namespace powermeter
