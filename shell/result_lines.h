#pragma once

#include <string>
#include <vector>

namespace shell {

// The report buffer of the current pass. Like the buffer the reports were first laid out for,
// it starts with one empty line at index 0 and each added line goes after the last.
class ResultLines {
public:
    void reset() { lines_.assign(1, std::string()); }
    void add(std::string text) { lines_.push_back(std::move(text)); }

    const std::vector<std::string>& lines() const { return lines_; }
    std::size_t upperBound() const { return lines_.size() - 1; }

    // The report as saved and printed: every line, joined with CR LF.
    std::string report() const;

private:
    std::vector<std::string> lines_{std::string()};
};

void AddResultLine(ResultLines& buffer, std::string text);

}  // namespace shell
