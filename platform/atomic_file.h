#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Writes that never leave a half-written file behind: the data goes to a temporary file in the
// same folder, is flushed to the disk, and only then takes the final name. A failure (full disk,
// read-only folder) leaves whatever was there before untouched and is returned as a reason.
struct WriteResult {
    bool ok = true;
    std::string error;  // why it failed, for the user
    std::filesystem::path path{};  // where the data went, when it did
    explicit operator bool() const { return ok; }
};

// Creates `path` with `data`; fails, and changes nothing, when the file already exists.
WriteResult WriteNewFile(const std::filesystem::path& path, std::string_view data);

// Creates or replaces `path` with `data` in one step.
WriteResult ReplaceFile(const std::filesystem::path& path, std::string_view data);

// Adds `data` to the end of `path` (created when missing) in one write, flushed to the disk
// before it returns, so an append that fails or a crash after it never loses what the file held.
WriteResult AppendToFile(const std::filesystem::path& path, std::string_view data);

// Adds one line and its CR LF the same way, on a line of its own: after a last line that lacks its
// line end (a file written by hand, or by another program), one is put in first.
WriteResult AppendLine(const std::filesystem::path& path, std::string_view line);

}  // namespace platform
