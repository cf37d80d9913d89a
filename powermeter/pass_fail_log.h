#pragma once

#include "platform/atomic_file.h"

#include <filesystem>
#include <string>

namespace powermeter {

// One record of the log: six fields, each followed by "^".
std::string LogRecord(const std::string& modelText, const std::string& serial, bool passed, const std::string& date,
                      const std::string& time);

// The heading of the log box.
std::string LogHeader();

// A record as the log box shows it: the first five fields in columns of 30, 12, 11, 11 and 12
// characters, then the time. A field too long for its column is cut one short of it, so at least
// one blank always parts the columns.
std::string LogDisplayLine(const std::string& record);

// The pass/fail log "datalog.txt" of the logs folder and the text the log box shows (ucLogger).
// Records are only ever appended, one whole line at a time.
class PassFailLog {
public:
    static constexpr const char* kFileName = "datalog.txt";

    explicit PassFailLog(std::filesystem::path folder);

    const std::filesystem::path& file() const { return file_; }
    bool LogOn() const { return logOn_; }
    const std::string& LogText() const { return logText_; }

    // Switching on reads the file: the heading and every complete record (a last line without
    // its line end is not shown). Switching off leaves the file alone.
    void SwitchOn();
    void SwitchOff() { logOn_ = false; }

    // With the log on, adds the pass's record to the text and appends it to the file. The
    // result says why the append failed; the text shows the record either way.
    platform::WriteResult LogSummary(const std::string& modelText, const std::string& serial, bool passed,
                                     const std::string& date, const std::string& time);

    // Deletes the file (when there is one) and leaves the heading alone in the text. A file that
    // cannot be deleted is kept and shown as it was.
    platform::WriteResult Clear();

private:
    std::filesystem::path file_;
    bool logOn_ = false;
    std::string logText_;
};

}  // namespace powermeter
