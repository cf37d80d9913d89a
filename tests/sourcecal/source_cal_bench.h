#pragma once

#include "shell/run_flags.h"
#include "sourcecal/calibration_run.h"
#include "test_bench.h"

#include <gtest/gtest.h>

#include <vector>

namespace testing_support {

// A run window that remembers what the run showed.
struct FakeRunWindow : sourcecal::RunWindow {
    void setCaption(const std::string& caption) override { captions.push_back(caption); }
    void showWindow() override { visible = true; }
    void setAbortVisible(bool on) override { abortVisible = on; }
    void showReport(const std::string& text) override { report = text; }
    void hideWindow() override { visible = false; }
    void plot(sourcecal::PlotSeries series, double megahertz, double errorDb, double) override
    {
        plotted.push_back({series, megahertz, errorDb});
    }
    void clearPlot() override { plotted.clear(); }

    struct Point {
        sourcecal::PlotSeries series;
        double megahertz;
        double errorDb;
    };
    std::vector<std::string> captions;
    std::string report;
    bool visible = false;
    bool abortVisible = true;
    std::vector<Point> plotted;
};

// A bench for the source calibration runs, with the services they take.
struct SourceCalBench {
    // The standard bench in one of the four configurations, its Check done.
    void addStandardBench(int configuration)
    {
        t.addStandardBench(configuration);
        checked();
    }
    void checked()
    {
        t.gpib.Check();
        t.bench.transcript().clear();
        t.prompter.forget();
    }

    sourcecal::SourceCalServices services()
    {
        return {t.gpib, t.prompter, t.clock, flags, ".", [this] { ++selectorShown; }, [this] { ++abortSteps; }};
    }

    // The level correction of both sources as the test set has it now.
    bool correctionOn(int source) { return t.ask(kTestSetAddress, "pl13:stat:rfs" + std::to_string(source) + ":lev:sysl:cal?") == "1"; }

    TestBench t;
    shell::RunFlags flags;
    int selectorShown = 0;
    int abortSteps = 0;
};

}  // namespace testing_support
