/*
 * Deals the grid's data rows out to pages as lists of row numbers.
 */
#include "burstwise/grid_pages.h"

#include <algorithm>

namespace burstwise {

std::vector<std::vector<int>> GridPrintPages(const ResultsGrid& grid, int rowsPerPage)
{
    // One line goes to the headings: 10 rows at rowsPerPage 4 give 0 1 2 3, 0 4 5 6 and 0 7 8 9.
    const int perPage = std::max(rowsPerPage - 1, 1);
    std::vector<std::vector<int>> pages;
    for (int first = 1; first < grid.rows(); first += perPage) {
        std::vector<int> page{0};
        for (int row = first; row < std::min(first + perPage, grid.rows()); ++row)
            page.push_back(row);
        pages.push_back(std::move(page));
    }
    // A grid of headings alone still gets one page; a grid without rows gets none.
    if (pages.empty() && grid.rows() > 0)
        pages.push_back({0});
    return pages;
}

}  // namespace burstwise
