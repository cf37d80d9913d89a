#pragma once

#include "visa/status.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace visa {

// One VISA call as the trace keeps it.
struct TraceRecord {
    std::string time;       // local wall-clock time, "2026-12-13 16:31:05.123"
    ViObject session = 0;   // the session, resource manager or find list the call was on
    std::string call;       // "viOpen", "viPrintf", "viQueryf", ...
    std::string data;       // what was sent or read, the resource opened, the attribute set
    ViStatus status = VI_SUCCESS;
    std::int64_t durationUs = 0;
};

// "2026-12-13 16:31:05.123  session 3  viQueryf  status 0x00000000  412 us  *idn? -> Vantor ..."
// Control characters in the data are written as escapes, so one call is always one line.
std::string FormatTraceRecord(const TraceRecord& record);

// Where the trace goes: a file in the data folder, appended one whole line per call, and
// whoever watches it live (the trace window). The latest lines are kept for a window opened
// later. A line the file does not take is still shown, and the failure is kept for the window.
// The file is bounded: once the next line would take it past its limit it becomes "<file>.1"
// (the one before "<file>.2", and so on), a new file starts, and only the newest files are kept.
class IoTrace {
public:
    static constexpr std::uintmax_t kFileLimitBytes = 4 * 1024 * 1024;
    static constexpr int kKeptOlderFiles = 3;

    explicit IoTrace(std::filesystem::path file, std::uintmax_t fileLimitBytes = kFileLimitBytes,
                     int keptOlderFiles = kKeptOlderFiles);
    ~IoTrace();
    IoTrace(const IoTrace&) = delete;
    IoTrace& operator=(const IoTrace&) = delete;

    void record(const TraceRecord& record);

    using Listener = std::function<void(const std::string& line)>;
    int listen(Listener listener);
    void unlisten(int id);

    const std::deque<std::string>& recentLines() const { return recent_; }
    const std::filesystem::path& file() const { return file_; }
    // Why the last line could not be written to the file; empty while every line was.
    const std::string& writeError() const { return writeError_; }

    static constexpr std::size_t kRecentLines = 2000;

    std::uintmax_t fileLimitBytes() const { return fileLimitBytes_; }
    int keptOlderFiles() const { return keptOlderFiles_; }

private:
    void open();
    void rotate();
    void append(const std::string& line);

    std::filesystem::path file_;
    std::uintmax_t fileLimitBytes_;
    int keptOlderFiles_;
    std::uintmax_t fileBytes_ = 0;
    int fd_ = -1;
    std::string writeError_;
    std::deque<std::string> recent_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
};

}  // namespace visa
