/*
 * Answers a source calibration's calls to its run window with empty functions, so a run can send
 * captions, plots and reports without anything being drawn or kept.
 */
#pragma once

#include "sourcecal/run_window.h"

#include <string>

namespace benchmarks {

// A source calibration's run window nobody looks at.
struct NoRunWindow : sourcecal::RunWindow {
    void setCaption(const std::string&) override {}
    void showWindow() override {}
    void setAbortVisible(bool) override {}
    void showReport(const std::string&) override {}
    void hideWindow() override {}
    void plot(sourcecal::PlotSeries, double, double, double) override {}
    void clearPlot() override {}
    void showRunEnd(const std::string&) override {}
};

}  // namespace benchmarks
