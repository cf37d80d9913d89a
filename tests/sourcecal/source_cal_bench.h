#pragma once

#include "platform/text.h"
#include "shell/run_flags.h"
#include "sim/t530.h"
#include "sourcecal/calibration_run.h"
#include "test_bench.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// A run window that remembers what the run showed.
struct FakeRunWindow : sourcecal::RunWindow {
    void setCaption(const std::string& caption) override
    {
        captions.push_back(caption);
        if (onCaption)
            onCaption(caption);
    }
    void showWindow() override { visible = true; }
    void setAbortVisible(bool on) override { abortVisible = on; }
    void showReport(const std::string& text) override { report = text; }
    void hideWindow() override { visible = false; }
    void plot(sourcecal::PlotSeries series, double megahertz, double errorDb, double) override
    {
        plotted.push_back({series, megahertz, errorDb});
    }
    void clearPlot() override { plotted.clear(); }
    void showRunEnd(const std::string& text) override { runEnd = text; }

    struct Point {
        sourcecal::PlotSeries series;
        double megahertz;
        double errorDb;
    };
    std::function<void(const std::string&)> onCaption;
    std::vector<std::string> captions;
    std::string report;
    std::string runEnd;
    bool visible = false;
    bool abortVisible = true;
    std::vector<Point> plotted;
};

// The commands and queries sent on the bus, in order, marked "PM " for the power meter and "TS "
// for the test set, without the error-queue checks ("*cls", "syst:err?") that follow each.
inline std::vector<std::string> SentCommands(const TestBench& t)
{
    std::vector<std::string> sent;
    for (const sim::BusEvent& e : t.bench.transcript().events()) {
        const std::string text = platform::withoutLineFeed(e.text);
        if (e.kind == sim::BusEvent::Kind::Write && text != "*cls" && text != "syst:err?")
            sent.push_back((e.resource == kPowerMeterAddress ? "PM " : "TS ") + text);
    }
    return sent;
}

// A bench for the source calibration runs, with the services they take.
struct SourceCalBench {
    explicit SourceCalBench(double timeScale = 1.0, std::uint32_t seed = BenchSeed())
        : t(runtimeDataFolder() / "InstrInfo.txt", timeScale, seed)
    {
    }

    // The standard bench in one of the four configurations, its Check done.
    void addStandardBench(int configuration)
    {
        t.addStandardBench(configuration);
        checked();
    }
    // A bench of the given configuration whose test set left the factory with generic level-loss
    // data: its sources are off by their hidden errors until a calibration cancels them.
    sim::T530& addUncalibratedBench(int configuration = 4, const std::function<void(sim::T530Config&)>& adjust = {})
    {
        t.addPowerMeter();
        sim::T530Config config = t530Config(configuration);
        config.calibrationFiles = {"rfsrc1_level_sys_loss", "rfsrc2_level_sys_loss", "rfsrc1_aux_level_sys_loss",
                                   "rfsrc2_aux_level_sys_loss"};
        config.levelLoss = sim::LevelLossContents::Generic;
        if (adjust)
            adjust(config);
        sim::T530& testSet = t.addTestSet(config);
        t.addGenerator();
        checked();
        return testSet;
    }
    void checked()
    {
        t.gpib.Check();
        t.bench.transcript().clear();
        t.prompter.forget();
    }

    sourcecal::SourceCalServices services()
    {
        return {t.gpib, t.prompter, t.clock, flags, decimalSeparator, [this] { ++selectorShown; },
                [this] { ++abortSteps; }};
    }

    // The level correction of both sources as the test set has it now.
    bool correctionOn(int source) { return t.ask(kTestSetAddress, "pl13:stat:rfs" + std::to_string(source) + ":lev:sysl:cal?") == "1"; }

    TestBench t;
    std::string decimalSeparator = ".";  // of the user's locale
    shell::RunFlags flags;
    int selectorShown = 0;
    int abortSteps = 0;
};

}  // namespace testing_support
