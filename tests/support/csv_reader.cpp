/*
 * Turns CSV text into rows of fields in one pass, with a single flag that tells whether commas and
 * line breaks are data or separators. A field is stored at its comma, a row at its CR LF.
 */
#include "csv_reader.h"

#include <gtest/gtest.h>

namespace testing_support {

std::vector<std::vector<std::string>> ParseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Looks one character ahead: in "a""b" the pair adds one quote and the second is
            // skipped, so the field stays open and becomes a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            // A carriage return or line feed that is not part of a CR LF pair stays in the field.
            field += c;
        }
    }
    EXPECT_FALSE(quoted) << "unterminated quoted field";
    return rows;
}

}  // namespace testing_support
