/*
 * Joins the buffered lines into the report text.
 */
#include "shell/result_lines.h"

namespace shell {

std::string ResultLines::report() const
{
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // The break goes before a line, never after the last: the starting empty line plus "A"
        // gives CR LF, then "A".
        if (i > 0)
            text += "\r\n";
        text += lines_[i];
    }
    return text;
}

void AddResultLine(ResultLines& buffer, std::string text)
{
    buffer.add(std::move(text));
}

}  // namespace shell
