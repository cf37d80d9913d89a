#pragma once

#include <array>
#include <string>
#include <vector>

namespace burstwise {

// The test window's results grid as data: a header row, the information row, an empty row and
// the result rows of every measured band; eight right-aligned columns. The grid is the only
// record of a run, so the window only shows it, and saving and printing read it from here.
class ResultsGrid {
public:
    static constexpr int kColumns = 8;
    // The format string's headers, each as wide as the column ("Frequency   ").
    static const std::array<std::string, kColumns>& HeaderTexts();

    struct Cell {
        Cell() = default;
        Cell(std::string shown, std::string saved = {}, bool isBold = false)  // NOLINT: a text is a cell
            : text(std::move(shown)), savedText(std::move(saved)), bold(isBold)
        {
        }
        std::string text;
        // The text the saved file carries, where it differs from what the grid shows: a number
        // with the user's decimal comma is saved with a point, so the comma always separates.
        std::string savedText;
        bool bold = false;
    };

    // Row 0 (the header); the grid is emptied first.
    void setHeader();
    // A row of cells; missing cells are empty.
    void appendRow(std::vector<Cell> cells);

    int rows() const { return static_cast<int>(rows_.size()); }
    const Cell& cell(int row, int column) const;
    void setText(int row, int column, std::string text);
    void setBold(int row, int column);

    // The saved file: every row, its cells each followed by ", " but the last, which is followed
    // by CR LF. A comma within a cell (a long date's) is left out, so every line has eight cells.
    std::string savedText() const;

private:
    Cell& at(int row, int column);
    std::vector<std::array<Cell, kColumns>> rows_;
};

// The information row's cells and the row the verdict goes in.
inline constexpr int kInformationRow = 1;
inline constexpr int kMarkerColumn = 3;
inline constexpr int kVerdictColumn = 7;

// A value as the grid shows it ("##0.000"): three decimals, at least one integer digit, the
// user's decimal separator. No reading shows as "---", never as the instrument's 9.91E+37.
ResultsGrid::Cell GridNumber(double value, const std::string& decimalSeparator);

}  // namespace burstwise
