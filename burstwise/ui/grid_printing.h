#pragma once

#include "burstwise/results_grid.h"

class QPrinter;

namespace burstwise {

// Prints every row of the results grid on the printer, page by page, each page with the grid's
// headings, in a fixed-pitch font with each column as wide as its longest text. False when the
// printer could not be started.
bool PrintGrid(QPrinter& printer, const ResultsGrid& grid);

}  // namespace burstwise
