/*
 * Checks loopback path loss in two ways: interpolation over a table of nine factors filled in by
 * hand, and the measurement that fills such a table on a simulated bench. The interpolation cases
 * call Interpolated directly, or GetInterpolatedCF, which adds a prompt and falls back to the
 * nearer end. The measuring cases run test 1 on a fresh Opt003Bench, then compare b.pathLoss with
 * the simulation's own truth model or the limits, and some also read the report lines and the
 * writes to the test set.
 */
#include "option003/path_loss.h"
#include "opt003_bench.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using option003::PathLossFactors;
using testing_support::Opt003Bench;

PathLossFactors measuredFactors()
{
    PathLossFactors factors;
    factors.PathLossCF = {14.0f, 15.0f, 17.5f, 18.0f, 19.0f, 23.0f, 23.5f, 24.0f, 25.0f};
    return factors;
}

TEST(PathLossInterpolation, EdgesPointsAndBetween)
{
    const PathLossFactors factors = measuredFactors();
    struct Case {
        double megahertz;
        float expected;
    };
    // The uncommented 850 MHz row lies halfway between 800 (17.5) and 900 (18), which gives 17.75.
    const Case cases[] = {
        {400, 14.0f},                        // the first point
        {450, 14.5f},                        // halfway between 400 and 500
        {1400, 21.0f},                       // halfway between 1000 and 1800
        {1800, 23.0f},                       // a point in the middle
        {2200, 25.0f},                       // the last point
        {2199, 25.0f - 1.0f / 200.0f},       // one two-hundredth back towards 2000 MHz
        {850, 17.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.megahertz);
        // An empty optional must stop the test here, because the next line dereferences the
        // result.
        ASSERT_TRUE(factors.Interpolated(c.megahertz).has_value());
        EXPECT_FLOAT_EQ(*factors.Interpolated(c.megahertz), c.expected);
    }
    // NaN compares false with both ends of the table, so a check for "below or above" alone would
    // let it through; it has to count as outside.
    for (double outside : {399.0, 2201.0, -1.0, std::nan("")})
        EXPECT_FALSE(factors.Interpolated(outside).has_value()) << outside;
}

TEST(PathLossInterpolation, OutsideTheTableTellsTheUserAndTakesTheNearerEnd)
{
    Opt003Bench b;
    b.pathLoss = measuredFactors();
    option003::clsOpt003LBPathLoss pathLoss(b.context);
    // 399 and 2201 each raise one prompt and 450 raises none, hence exactly two prompts below.
    EXPECT_FLOAT_EQ(pathLoss.GetInterpolatedCF("399"), 14.0f);
    EXPECT_FLOAT_EQ(pathLoss.GetInterpolatedCF("2201"), 25.0f);
    EXPECT_FLOAT_EQ(pathLoss.GetInterpolatedCF("450"), 14.5f);
    const auto& shown = b.bench.prompter.shown();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& prompt : shown) {
        EXPECT_EQ(prompt.prompt.title, "Notitication");
        EXPECT_EQ(prompt.prompt.text, "Frequency too high or too low to interpolate.");
    }
}

TEST(LoopbackPathLoss, MeasuresThePathsGainAtNineFrequencies)
{
    Opt003Bench b;
    b.run({1});
    EXPECT_TRUE(b.bench.rejected().empty());
    const auto& truth = b.bench.bench.signalModel().truth();
    for (std::size_t n = 0; n < PathLossFactors::kLoopbackFrequencies.size(); ++n) {
        const double hertz = PathLossFactors::kLoopbackFrequencies[n] * 1e6;
        // The factor holds the path's gain and the analyzer's own small error, and the source's
        // residual after its level correction; nothing of the detector's error far from 0 dBm.
        EXPECT_NEAR(b.pathLoss.PathLossCF[n], truth.loopbackGain(hertz) + truth.receiverError(hertz), 0.08)
            << PathLossFactors::kLoopbackFrequencies[n] << " MHz";
    }
    const std::vector<std::string> lines = b.measurementLines();
    ASSERT_EQ(lines.size(), 9u);
    // The name takes 45 columns, the lower limit 10, the value 10, the upper limit 10 and the unit
    // 7. The value at columns 55 to 64 is not compared because it depends on the simulated path.
    EXPECT_EQ(lines[0].substr(0, 45), "Path Loss, 400 MHz                           ");
    EXPECT_EQ(lines[0].substr(45, 10), "12        ");
    EXPECT_EQ(lines[0].substr(65, 17), "28        dB     ");
    EXPECT_TRUE(b.failingLines().empty());
    // Three readings per frequency; the first at -20 dBm, the next two at minus the factor.
    const std::vector<std::string> writes = b.testSetWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "fetch:dap?"), 27);
    std::vector<std::string> levels;
    std::copy_if(writes.begin(), writes.end(), std::back_inserter(levels),
                 [](const std::string& w) { return w.rfind("call:pow:ampl ", 0) == 0; });
    // The loop below steps by three to the first reading of each frequency, so it relies on there
    // being nine full groups.
    ASSERT_EQ(levels.size(), 27u);
    for (std::size_t i = 0; i < levels.size(); i += 3)
        EXPECT_EQ(levels[i], "call:pow:ampl -20 dbm");
    EXPECT_EQ(writes.back(), "pl13:stat:rfio:rfs:dest s1s2_rfinout");
}

TEST(LoopbackPathLoss, PathOutOfRangeFailsAndItsFactorsAreKept)
{
    // With limits of 12 and 28 dB, a flat gain of 10 fails below and 30 fails above at all nine
    // frequencies. The verdict must not cost the factor, which still holds the measured gain.
    for (double gain : {10.0, 30.0}) {
        SCOPED_TRACE(gain);
        Opt003Bench b;
        auto& truth = b.bench.bench.signalModel().truth();
        truth.setLoopbackGainCurve({.level = gain});
        b.run({1});
        EXPECT_TRUE(b.bench.rejected().empty());
        EXPECT_EQ(b.failingLines().size(), 9u);
        for (std::size_t n = 0; n < 9; ++n) {
            const double hertz = PathLossFactors::kLoopbackFrequencies[n] * 1e6;
            EXPECT_NEAR(b.pathLoss.PathLossCF[n], gain + truth.receiverError(hertz), 0.08);
        }
    }
}

TEST(LoopbackPathLoss, PathThatLeavesTheDetectorsRangeIsNoReading)
{
    Opt003Bench b;
    // A source at -20 dBm through a gain of -2 dB arrives near -22 dBm. Without a reading the
    // value column says so, the point counts as failed and the factor is 0.
    b.bench.bench.signalModel().truth().setLoopbackGainCurve({.level = -2});
    b.run({1});
    EXPECT_TRUE(b.bench.rejected().empty());
    const std::vector<std::string> failing = b.failingLines();
    ASSERT_EQ(failing.size(), 9u);
    EXPECT_EQ(failing[0].substr(55, 10), "Not read  ");
    for (float factor : b.pathLoss.PathLossCF)
        EXPECT_EQ(factor, 0.0f);
}

TEST(LoopbackPathLoss, SecondRunReplacesEveryFactor)
{
    Opt003Bench b;
    // 99 lies far above what the simulated path gives, so a slot the run skipped would still show
    // it and break the limit of 30.
    b.pathLoss.PathLossCF.fill(99.0f);
    b.run({1});
    for (float factor : b.pathLoss.PathLossCF)
        EXPECT_LT(factor, 30.0f);
}

}  // namespace
