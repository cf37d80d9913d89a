/*
 * Draws a results grid as text on a printer. Column widths are counted in characters first, the
 * font is then shrunk if their sum is too wide for the page, and the rows are drawn in the pages
 * that GridPrintPages returns. Turning character counts into x positions relies on the fixed-pitch
 * font, where the width of '0' stands for every character.
 */
#include "burstwise/ui/grid_printing.h"

#include "burstwise/grid_pages.h"
#include "platform/ui/fixed_pitch_font.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <array>

namespace burstwise {
namespace {

constexpr double kLineSpacing = 1.25;
constexpr int kColumnGapCharacters = 2;

// Each column as wide as its longest text, in characters.
std::array<int, ResultsGrid::kColumns> columnWidths(const ResultsGrid& grid)
{
    std::array<int, ResultsGrid::kColumns> widths{};
    for (int row = 0; row < grid.rows(); ++row) {
        for (int column = 0; column < ResultsGrid::kColumns; ++column)
            widths[static_cast<std::size_t>(column)] =
                std::max(widths[static_cast<std::size_t>(column)], static_cast<int>(grid.cell(row, column).text.size()));
    }
    return widths;
}

}  // namespace

bool PrintGrid(QPrinter& printer, const ResultsGrid& grid)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The painter's origin is the corner of the printable area, so the rectangle is shifted to
    // start at 0,0 as well.
    const QRectF page = printer.pageRect(QPrinter::DevicePixel).translated(-printer.pageRect(QPrinter::DevicePixel).topLeft());
    const std::array<int, ResultsGrid::kColumns> widths = columnWidths(grid);
    int characters = 0;
    for (int width : widths)
        characters += width + kColumnGapCharacters;
    // The font as large as lets the widest row fit the page, at most 9 points.
    QFont font = platform::FixedPitchFont(9);
    const double characterWidth = QFontMetricsF(font, &printer).horizontalAdvance('0');
    // Example: 100 characters of 60 units need 6000; on a page 4800 wide the size becomes 9 * 4800
    // / 6000 = 7.2 points.
    if (characterWidth * characters > page.width())
        font.setPointSizeF(9 * page.width() / (characterWidth * characters));
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF metrics(font, &printer);
    const double advance = metrics.horizontalAdvance('0');
    const double lineHeight = metrics.height() * kLineSpacing;
    // At least 2, so that even a very low page has room for the headings and one data row.
    const int rowsPerPage = std::max(static_cast<int>(page.height() / lineHeight), 2);
    const std::vector<std::vector<int>> pages = GridPrintPages(grid, rowsPerPage);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // begin has already opened the first page; a newPage before it would put out a blank
        // sheet.
        if (p > 0)
            printer.newPage();
        // drawText takes y as the baseline, so the first row starts one ascent down or its top
        // would be cut off.
        double y = metrics.ascent();
        for (int row : pages[p]) {
            double x = 0;
            for (int column = 0; column < ResultsGrid::kColumns; ++column) {
                const ResultsGrid::Cell& cell = grid.cell(row, column);
                painter.setFont(cell.bold || row == 0 ? bold : font);
                painter.drawText(QPointF(x, y), QString::fromStdString(cell.text));
                x += advance * (widths[static_cast<std::size_t>(column)] + kColumnGapCharacters);
            }
            y += lineHeight;
        }
    }
    return painter.end();
}

}  // namespace burstwise
