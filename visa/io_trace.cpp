/*
 * Formats each record as one escaped line, then appends it to the file, adds it to the recent
 * lines and hands it to the listeners, in that order. A listener that looks at writeError()
 * therefore sees the result for its own line. The descriptor and the byte count always describe
 * the file now open, and a negative descriptor means there is none. This state has no lock, so
 * callers on several threads must take turns.
 */
#include "visa/io_trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace visa {
namespace {

std::string escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Bytes from 0x80 up, such as UTF-8 text, pass through unchanged. The cast below is needed for
    // that: where char is signed they are negative and would count as control characters.
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string FormatTraceRecord(const TraceRecord& r)
{
    // Only the head is bound by this buffer. The data is added as a string afterwards, so a long
    // reply is not cut.
    char head[160];
    std::snprintf(head, sizeof head, "%s  session %u  %-14s status 0x%08X  %lld us", r.time.c_str(),
                  static_cast<unsigned>(r.session), r.call.c_str(), static_cast<unsigned>(r.status),
                  static_cast<long long>(r.durationUs));
    return r.data.empty() ? std::string(head) : std::string(head) + "  " + escaped(r.data);
}

IoTrace::IoTrace(std::filesystem::path file, std::uintmax_t fileLimitBytes, int keptOlderFiles)
    : file_(std::move(file)), fileLimitBytes_(fileLimitBytes), keptOlderFiles_(keptOlderFiles)
{
    // An error here needs no report of its own: if the folder is missing, open() fails and keeps
    // the reason.
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    open();
}

void IoTrace::open()
{
    fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        writeError_ = "The I/O trace cannot be written to " + file_.string() + ": " + std::strerror(errno);
        return;
    }
    // A file left by an earlier run counts with its present size, so the limit holds across
    // restarts.
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(file_, unknown);
    fileBytes_ = unknown ? 0 : size;
}

void IoTrace::rotate()
{
    ::close(fd_);
    fd_ = -1;
    // Each file moves whole, the oldest goes: no line is ever cut.
    const auto older = [this](int n) { return std::filesystem::path(file_.string() + "." + std::to_string(n)); };
    std::error_code ignored;
    // With three older files kept, ".3" is removed, ".2" becomes ".3", ".1" becomes ".2" and the
    // current file becomes ".1". Working from the highest number down keeps a rename from
    // overwriting a file that has yet to move. Errors are ignored because early rotations find
    // some of these names missing.
    std::filesystem::remove(older(keptOlderFiles_), ignored);
    for (int n = keptOlderFiles_ - 1; n >= 1; --n)
        std::filesystem::rename(older(n), older(n + 1), ignored);
    if (keptOlderFiles_ > 0)
        std::filesystem::rename(file_, older(1), ignored);
    else
        std::filesystem::remove(file_, ignored);
    open();
}

IoTrace::~IoTrace()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void IoTrace::append(const std::string& line)
{
    // With a limit of 1000, a line of 85 bytes still fits after 915 but rotates after 916. An
    // empty file never rotates, so a line longer than the limit is written whole to a file of its
    // own.
    if (fd_ >= 0 && fileBytes_ > 0 && fileBytes_ + line.size() > fileLimitBytes_)
        rotate();
    if (fd_ < 0)
        return;
    // One write of the whole line: with O_APPEND it lands whole at the end, after every earlier
    // line, even when another program appends to the same file.
    const ssize_t written = ::write(fd_, line.data(), line.size());
    if (written > 0)
        fileBytes_ += static_cast<std::uintmax_t>(written);
    if (written == static_cast<ssize_t>(line.size())) {
        writeError_.clear();
        return;
    }
    writeError_ = "The I/O trace could not be written to " + file_.string() + ": " +
                  (written < 0 ? std::strerror(errno) : "the disk took only part of a line");
    if (written > 0) {
        // The part that went in gets its line end, so the next line starts on a line of its own.
        [[maybe_unused]] const ssize_t ended = ::write(fd_, "\n", 1);
    }
}

void IoTrace::record(const TraceRecord& r)
{
    std::string line = FormatTraceRecord(r);
    append(line + "\n");
    // Stored even when the file refused the line, and without the line end.
    recent_.push_back(line);
    if (recent_.size() > kRecentLines)
        recent_.pop_front();
    // A listener may stop listening from inside its call.
    const std::map<int, Listener> listeners = listeners_;
    // Because the round runs over a copy, a listener removed by another one during it still gets
    // this line.
    for (const auto& [id, listener] : listeners)
        listener(line);
}

int IoTrace::listen(Listener listener)
{
    // Numbers are not reused after unlisten, so an old id cannot remove a newer listener.
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void IoTrace::unlisten(int id) { listeners_.erase(id); }

}  // namespace visa
