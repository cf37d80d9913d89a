#pragma once

#include "burstwise/results_grid.h"

#include <vector>

namespace burstwise {

// The results grid laid out for paper: every row, page after page, each page opening with the
// grid's headings (row 0), so no row scrolled out of the window's view is lost. `rowsPerPage`
// counts the headings; a page holds at least one row of its own.
std::vector<std::vector<int>> GridPrintPages(const ResultsGrid& grid, int rowsPerPage);

}  // namespace burstwise
