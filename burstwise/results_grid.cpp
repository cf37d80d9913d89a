/*
 * Holds the results table as rows of exactly eight cells and writes it out as comma-separated
 * text. setHeader empties the table and must come first, since the fixed row numbers count from
 * the header; appendRow then adds rows, which setText and setBold can change later. A cell may
 * carry a second text for the file, which GridNumber fills and savedText prefers.
 */
#include "burstwise/results_grid.h"

#include "burstwise/meas_judging.h"

#include <stdexcept>

namespace burstwise {

const std::array<std::string, ResultsGrid::kColumns>& ResultsGrid::HeaderTexts()
{
    static const std::array<std::string, kColumns> headers{
        "Frequency   ", "Source  ", "Test                      ", "Value     ",
        "Lo Lim   ",    "Hi Lim   ", "Unit  ",                     "      Result"};
    return headers;
}

void ResultsGrid::setHeader()
{
    rows_.clear();
    std::vector<Cell> header;
    for (const std::string& text : HeaderTexts())
        header.push_back({text});
    appendRow(std::move(header));
}

void ResultsGrid::appendRow(std::vector<Cell> cells)
{
    // The move below does not check the size of the fixed array, so a ninth cell would be written
    // past its end.
    if (cells.size() > kColumns)
        throw std::invalid_argument("a grid row has " + std::to_string(kColumns) + " cells");
    std::array<Cell, kColumns> row;
    std::move(cells.begin(), cells.end(), row.begin());
    rows_.push_back(std::move(row));
}

ResultsGrid::Cell& ResultsGrid::at(int row, int column)
{
    // A negative index becomes a huge unsigned one, so at() throws for it as for one too large.
    return rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

const ResultsGrid::Cell& ResultsGrid::cell(int row, int column) const
{
    return rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

void ResultsGrid::setText(int row, int column, std::string text)
{
    Cell& c = at(row, column);
    c.text = std::move(text);
    // Otherwise the file would still carry the old number in place of the new text.
    c.savedText.clear();
}

void ResultsGrid::setBold(int row, int column)
{
    at(row, column).bold = true;
}

std::string ResultsGrid::savedText() const
{
    std::string text;
    for (const auto& row : rows_) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            const Cell& c = row[column];
            std::string cellText = c.savedText.empty() ? c.text : c.savedText;
            // The comma separates the cells and nothing else (a long date has its own).
            std::erase(cellText, ',');
            text += cellText;
            text += column + 1 < row.size() ? ", " : "\r\n";
        }
    }
    return text;
}

ResultsGrid::Cell GridNumber(double value, const std::string& decimalSeparator)
{
    if (IsNoReading(value))
        return {"---"};
    const std::string withPoint = CommandNumber(value);
    if (decimalSeparator == ".")
        return {withPoint};
    std::string shown = withPoint;
    // This relies on CommandNumber writing a point; without one, replace would throw. With a
    // decimal comma, 1.5 is shown as 1,500 and saved as 1.500.
    shown.replace(shown.find('.'), 1, decimalSeparator);
    return {shown, withPoint};
}

}  // namespace burstwise
