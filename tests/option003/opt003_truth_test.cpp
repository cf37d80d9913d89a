// Every value a pass of Option 003 reports, against what the bench's hidden errors and its
// receiver make it: a slip of a sign, a term or a count moves a value by more than the bench's
// noise, even where the verdict stays the same.
#include "opt003_bench.h"
#include "platform/text.h"
#include "results/report_columns.h"
#include "sim/receiver_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using testing_support::Opt003Bench;
namespace receiver = sim::receiver;

// The frequency a measurement's name gives and the powers it names, in order.
struct Point {
    double hertz = 0;
    std::vector<double> dbm;
};

Point pointOf(const std::string& name)
{
    Point point;
    const std::vector<std::string> parts = platform::split(name, ',');
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string part = platform::trim(parts[i]);
        if (part.rfind("ExPw ", 0) == 0)
            part = part.substr(5);
        const bool megahertz = part.ends_with("MHz");
        const bool dbm = part.ends_with("dBm");
        const std::optional<double> number = platform::parseDecimal(platform::trim(part.substr(0, part.size() - 3)));
        if (megahertz && number)
            point.hertz = *number * 1e6;
        else if (dbm && number)
            point.dbm.push_back(*number);
    }
    return point;
}

double evmPercent(const sim::BenchTruth& truth, const Point& p)
{
    return truth.modulation(p.hertz).evmPercent;
}

// The error vector the CDMA 2000 and WCDMA waveform measurements see with the loopback level set
// where the converter expects it, as a fraction.
double cdmaEvm(const sim::BenchTruth& truth, const Point& p)
{
    return receiver::EvmWithNoise(evmPercent(truth, p) / 100.0, truth.receiverSnrDb(p.hertz));
}

double wcdmaEvm(const sim::BenchTruth& truth, const Point& p)
{
    return receiver::EvmWithNoise(evmPercent(truth, p) / 100.0 + receiver::kWcdmaEvmExcess, truth.receiverSnrDb(p.hertz));
}

// What a healthy test set reports for a measurement, and how far the bench's noise and the
// report's decimals may move it.
struct Truth {
    const char* prefix;
    std::function<double(const sim::BenchTruth&, const Point&)> value;
    double tolerance;
};

const std::vector<Truth>& truths()
{
    static const std::vector<Truth> table{
        // The loopback's gain as the test set's own receiver reads it, against the meter's reading
        // of the source at its lowest levels.
        {"Path Loss,",
         [](const sim::BenchTruth& t, const Point& p) { return t.loopbackGain(p.hertz) + t.receiverError(p.hertz); },
         0.06},
        // The detector's step from tone to modulation against the meter's: only a detector fault
        // is left (a sign slipped would leave twice the IQ modulator's step, a dB or more); four
        // readings, the meter's at its lowest levels the noisiest.
        {"Slow Det Power,", [](const sim::BenchTruth& t, const Point&) { return t.detectorFaultDb; }, 0.15},
        {"Fast Det Power,", [](const sim::BenchTruth& t, const Point&) { return t.detectorFaultDb; }, 0.15},
        // The converter's gain, through its table, against the detector: the receiver's own error
        // is what is left, with the opposite sign.
        {"Gain Error,", [](const sim::BenchTruth& t, const Point& p) { return -t.receiverError(p.hertz); }, 0.03},
        // The loopback level lands on the power the converter expects, up to the receiver's error.
        {"SNR,",
         [](const sim::BenchTruth& t, const Point& p) { return t.receiverSnrDb(p.hertz) - t.receiverError(p.hertz); },
         0.2},
        // The nominal factor added to the converter's channel reading less its tone reading, which
        // holds the factor with its sign turned: where the factor varies from nominal, the result
        // varies the other way.
        {"Demod Format Factor,",
         [](const sim::BenchTruth& t, const Point& p) { return 2 * receiver::kFormatFactorDb - t.formatFactorDb(p.hertz); },
         0.04},
        // The cell's own error vector and the receiver's noise, the signal as far below the
        // expected power as the point's amplitude is.
        {"Est Rho,",
         [](const sim::BenchTruth& t, const Point& p) {
             const double snrDb = t.receiverSnrDb(p.hertz) + p.dbm.at(1) - p.dbm.at(0);
             const double evm = evmPercent(t, p) / 100.0;
             return 1.0 - evm * evm - std::pow(10.0, -snrDb / 10.0);
         },
         0.001},
        // The cell and noise levels as the test set's level factors say: nothing left over.
        {"Loopback Level Accy,", [](const sim::BenchTruth&, const Point&) { return 0.0; }, 0.06},
        {"Rho,", [](const sim::BenchTruth& t, const Point& p) { return 1.0 - std::pow(cdmaEvm(t, p), 2); }, 0.0002},
        {"Frequency Error,",
         [](const sim::BenchTruth& t, const Point& p) { return t.modulation(p.hertz).frequencyErrorHz; },
         4 * receiver::kFrequencyErrorNoiseHz},
        {"Feedthru,", [](const sim::BenchTruth& t, const Point& p) { return t.modulation(p.hertz).feedthroughDb; },
         4 * receiver::kCarrierLeakNoiseDb},
        {"Magnitude Error,",
         [](const sim::BenchTruth& t, const Point& p) { return 100.0 * cdmaEvm(t, p) * receiver::kMagnitudeShareOfEvm; },
         0.045},
        // CDMA 2000's EVM names no power, WCDMA's does.
        {"EVM,",
         [](const sim::BenchTruth& t, const Point& p) { return 100.0 * (p.dbm.empty() ? cdmaEvm(t, p) : wcdmaEvm(t, p)); },
         0.07},
        {"Integrity,", [](const sim::BenchTruth& t, const Point& p) { return 1.0 - std::pow(wcdmaEvm(t, p), 2); }, 0.001},
        {"OriginOffset,", [](const sim::BenchTruth& t, const Point& p) { return t.modulation(p.hertz).originOffsetDb; },
         4 * receiver::kCarrierLeakNoiseDb},
    };
    return table;
}

// A path-loss factor a dB too low sets the loopback level a dB too high: the converter clips and
// every EVM it measures grows, against a healthy test set on the same seed: the clipping of the
// half dB beyond its headroom (less the receiver's own error) adds to the modulation's error, in
// quadrature with the receiver's noise, so by at least half of it.
TEST(Opt003Truth, AClippingConverterWorsensTheEvm)
{
    const auto evms = [](float factorOffsetDb) {
        Opt003Bench b;
        b.run({1});
        for (float& factor : b.pathLoss.PathLossCF)
            factor += factorOffsetDb;
        b.run({8, 9});
        std::vector<double> found;
        for (const std::string& line : b.measurementLines()) {
            const results::ReportLineFields fields = results::SplitReportLine(line);
            if (fields.name.rfind("EVM,", 0) == 0)
                found.push_back(platform::parseDecimal(platform::trim(fields.actual)).value_or(0));
        }
        return found;
    };
    const std::vector<double> healthy = evms(0);
    const std::vector<double> clipped = evms(-1);
    ASSERT_EQ(clipped.size(), healthy.size());
    ASSERT_EQ(healthy.size(), 10u);
    for (std::size_t i = 0; i < healthy.size(); ++i)
        EXPECT_GT(clipped[i] - healthy[i], 0.5 * 100.0 * receiver::kClipEvmPerDb * receiver::ClipDb(1.0 - 0.2))
            << i;
}

TEST(Opt003Truth, EveryReportedValueIsWhatTheBenchMakesIt)
{
    Opt003Bench b;
    b.run({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const sim::BenchTruth& truth = b.bench.bench.signalModel().truth();
    const std::vector<std::string> lines = b.measurementLines();
    ASSERT_EQ(lines.size(), 149u);
    for (const std::string& line : lines) {
        const results::ReportLineFields fields = results::SplitReportLine(line);
        const auto row = std::find_if(truths().begin(), truths().end(),
                                      [&fields](const Truth& t) { return fields.name.rfind(t.prefix, 0) == 0; });
        if (row == truths().end()) {
            ADD_FAILURE() << "no truth for " << line;
            continue;
        }
        const std::optional<double> reported = platform::parseDecimal(platform::trim(fields.actual));
        ASSERT_TRUE(reported) << line;
        EXPECT_NEAR(*reported, row->value(truth, pointOf(fields.name)), row->tolerance) << line;
    }
    EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
}

}  // namespace
