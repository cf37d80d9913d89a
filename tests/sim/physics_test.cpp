#include "case_name.h"
#include "platform/text.h"
#include "sim/calibration_files.h"
#include "sim/signal_model.h"
#include "test_bench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using namespace testing_support;
using sim::TestSetPort;

// Apart from 2700 these lie between the 100 MHz rows that writeLevelLoss fills, so the correction
// is also tested off the table's own points.
const double kVerificationFrequenciesMHz[] = {425, 875, 975, 1875, 1975, 2025, 2700};

// A bench whose test set holds flat (generic) level-loss data, read through its own commands
// as a program would: source 1 routed to a port and on, the power meter read once settled.
class Physics : public testing::Test {
protected:
    Physics()
    {
        t.addPowerMeter();
        sim::T530Config config = t530Config(4);
        // One level-loss file for each of the two ports that the tests route source 1 to.
        config.calibrationFiles = {"rfsrc1_level_sys_loss", "rfsrc1_aux_level_sys_loss"};
        config.levelLoss = sim::LevelLossContents::Generic;
        t.addTestSet(config);
        t.addGenerator();
    }

    void ts(const std::string& command) { t.send(kTestSetAddress, command); }

    void route(TestSetPort port)
    {
        ts(std::string("pl13:stat:rfio:rfs:dest ") + (port == TestSetPort::RfOutOnly ? "s1s2_srcout" : "s1s2_rfinout"));
        ts("pl13:stat:rfs1:lev:rf on");
    }

    // Sets the source, waits for the sensor to settle and reads the meter, in dBm.
    double measure(double megahertz, int levelDbm)
    {
        // The cast drops any fraction, so frequencies must be whole megahertz. The source gets
        // them in hertz by appending six zeros, the meter in MHz.
        const std::string f = std::to_string(static_cast<int>(megahertz));
        ts("pl13:stat:rfs1:freq " + f + "000000");
        ts("pl13:stat:rfs1:lev:norm:ampl " + std::to_string(levelDbm));
        // The meter is told the frequency too, because it picks its sensor's cal factor by it; a
        // stale value would shift the reading.
        t.send(kPowerMeterAddress, "freq " + f + " mhz");
        // One second on the manual clock lets the sensor settle; without it the reading still
        // carries the previous level.
        t.clock.advance(1000);
        t.send(kPowerMeterAddress, "init1:imm");
        const std::string reply = t.ask(kPowerMeterAddress, "fetc?");
        // A reply that is no number becomes NaN, which fails the comparisons made with it instead
        // of passing for a level.
        return platform::parseDecimal(reply).value_or(std::nan(""));
    }

    // Works out which column of the error table applies to a level. Down to the port's top level
    // the attenuator is at 0 dB; below it, each started 10 dB adds a step. At RF in/out, -25 dBm
    // is 5 dB below -20, and 0.5 rounded up gives one step, 10 dB; -50 gives 30 dB.
    int column(int levelDbm, TestSetPort port) const
    {
        const int top = port == TestSetPort::RfOutOnly ? -10 : -20;
        const int attenuator = levelDbm >= top ? 0 : static_cast<int>(std::ceil((top - levelDbm) / 10.0)) * 10;
        // The second argument is true only for levels more than 10 dB above the port's top, which
        // these tests do not set.
        return sim::AttenuatorColumn(attenuator, levelDbm > top + 10);
    }

    // The hidden error of source 1 at a port, frequency and level, with the sensor's own.
    double hiddenError(double megahertz, int levelDbm, TestSetPort port) const
    {
        // The truth takes hertz while the tests speak in megahertz, hence the factor 1e6.
        const sim::BenchTruth& truth = t.bench.signalModel().truth();
        return truth.sourceError(1, port, megahertz * 1e6, column(levelDbm, port)) + truth.sensorError(megahertz * 1e6);
    }

    // Writes `sign` times the hidden loss of every row and column into the active level-loss data.
    void writeLevelLoss(TestSetPort port, double sign)
    {
        // Each port has its own level-loss file, so the data must go to the one that belongs to
        // the routed port.
        const std::string file = sim::CalibrationFiles::LevelLossFile(1, port);
        const sim::BenchTruth& truth = t.bench.signalModel().truth();
        // The command takes the highest row index, not the number of rows: 27 for rows 0 to 27.
        ts("pl13:cal:file:max:row '" + file + "',27");
        // The writes are enclosed between cal:beg and cal:end.
        ts("pl13:cal:beg");
        for (int row = 0; row < 28; ++row) {
            // Row 0 is 300 MHz and row 27 is 3000 MHz, which covers the verification frequencies
            // with room on both sides.
            const double hertz = (300 + 100 * row) * 1e6;
            // Column 0 of a row holds its frequency in hertz; the losses follow in columns 1 to
            // 12, one for each attenuator column.
            ts("pl13:cal:data '" + file + "'," + std::to_string(row) + ",0," + platform::formatFixed(hertz, 0));
            // A loss is the error with its sign turned: a source 0.3 dB too strong has a loss of
            // -0.3. With sign +1 the correction cancels the error, with -1 it adds it a second
            // time.
            for (int c = 1; c <= 12; ++c)
                ts("pl13:cal:data '" + file + "'," + std::to_string(row) + "," + std::to_string(c) + "," +
                   platform::formatFixed(-sign * truth.sourceError(1, port, hertz, c), 6));
        }
        ts("pl13:cal:end");
    }

    TestBench t;
};

TEST_F(Physics, WithoutCorrectionTheSensorReadsTheSetLevelPlusTheHiddenErrorLessTheCable)
{
    t.bench.signalModel().setSensorCableLossAt1GHz(0.4);
    route(TestSetPort::RfInOut);
    // With the correction off, the hidden error reaches the sensor in full.
    ts("pl13:stat:rfs1:lev:sysl:cal off");
    for (double megahertz : kVerificationFrequenciesMHz) {
        for (int level : {-20, -30, -40}) {
            // The cable's loss grows with the square root of the frequency: 0.4 dB at 1 GHz
            // becomes 0.4 times 1.42, about 0.57 dB, at 2025 MHz.
            const double expected =
                level + hiddenError(megahertz, level, TestSetPort::RfInOut) - 0.4 * std::sqrt(megahertz / 1000);
            EXPECT_NEAR(measure(megahertz, level), expected, 0.02) << megahertz << " MHz, " << level << " dBm";
        }
    }
    // A rejected command would leave an old setting in place, and the readings above would then
    // not test what they claim to.
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
}

struct CorrectionCase {
    const char* name;
    TestSetPort port;
    // The first level is also the one used for the wrong-sign check, so the list must not be
    // empty.
    std::vector<int> levels;
};

class LevelLossCorrection : public Physics, public testing::WithParamInterface<CorrectionCase> {};

TEST_P(LevelLossCorrection, HiddenLossCancelsTheErrorAndTheWrongSignDoublesIt)
{
    const CorrectionCase& c = GetParam();
    route(c.port);
    writeLevelLoss(c.port, +1);
    for (double megahertz : kVerificationFrequenciesMHz) {
        for (int level : c.levels) {
            // The weakest signals are allowed twice the deviation of the others.
            const double tolerance = level <= -50 ? 0.1 : 0.05;
            EXPECT_NEAR(measure(megahertz, level), level, tolerance) << megahertz << " MHz, " << level << " dBm";
        }
    }
    writeLevelLoss(c.port, -1);
    for (double megahertz : kVerificationFrequenciesMHz) {
        const int level = c.levels.front();
        const double source = t.bench.signalModel().truth().sourceError(1, c.port, megahertz * 1e6, column(level, c.port));
        // An error of 0.3 dB with the wrong sign in the table reads 0.6 dB off. The sensor's own
        // error is not part of the expected value and has to fit in the tolerance.
        EXPECT_NEAR(measure(megahertz, level) - level, 2 * source, 0.05) << megahertz << " MHz";
    }
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
}

// Each list starts at its port's top level, where the attenuator is still at 0 dB: -20 at RF
// in/out, -10 at the output-only port.
INSTANTIATE_TEST_SUITE_P(Ports, LevelLossCorrection,
                         testing::Values(CorrectionCase{"RfInOut", TestSetPort::RfInOut, {-20, -30, -40, -50}},
                                         CorrectionCase{"RfOutOnly", TestSetPort::RfOutOnly, {-10, -20, -30, -40, -50}}),
                         testing_support::CaseName());

TEST_F(Physics, SensorOnAPortWithoutSignalReadsOverrange)
{
    t.bench.signalModel().setSensorConnection(sim::SensorConnection::RfOutOnly);
    route(TestSetPort::RfInOut);
    // The source feeds the other port, so the sensor sees nothing; the meter answers with a huge
    // number and not with a low power.
    EXPECT_GT(measure(1000, -20), 1e30);
    t.bench.signalModel().setSensorConnection(sim::SensorConnection::AsInstructed);
    EXPECT_LT(measure(1000, -20), 0);
}

TEST_F(Physics, AttenuatorFollowsTheLevelAndThePort)
{
    route(TestSetPort::RfInOut);
    // A partly used step counts in full: -25 and -30 both need 10 dB.
    for (const auto& [level, attenuator] : {std::pair{-20, "0.00"}, {-25, "10.00"}, {-30, "10.00"}, {-50, "30.00"}}) {
        ts("pl13:stat:rfs1:lev:norm:ampl " + std::to_string(level));
        EXPECT_EQ(t.ask(kTestSetAddress, "pl13:stat:rfs1:lev:norm:att?"), attenuator) << level;
    }
    route(TestSetPort::RfOutOnly);
    ts("pl13:stat:rfs1:lev:norm:ampl -10");
    EXPECT_EQ(t.ask(kTestSetAddress, "pl13:stat:rfs1:lev:norm:att?"), "0.00");
    // The same -20 dBm that needed no attenuation at RF in/out needs 10 dB here, because this
    // port's top level is 10 dB higher.
    ts("pl13:stat:rfs1:lev:norm:ampl -20");
    EXPECT_EQ(t.ask(kTestSetAddress, "pl13:stat:rfs1:lev:norm:att?"), "10.00");
}

TEST_F(Physics, ReadingTooSoonAfterALevelChangeShowsTheSensorSettling)
{
    route(TestSetPort::RfInOut);
    ts("pl13:stat:rfs1:lev:sysl:cal off");
    const double settled = measure(1000, -20);
    // The level drops by 30 dB and the measurement is started without advancing the clock, so the
    // sensor has had no time to follow.
    ts("pl13:stat:rfs1:lev:norm:ampl -50");
    t.send(kPowerMeterAddress, "init1:imm");
    const double early = platform::parseDecimal(t.ask(kPowerMeterAddress, "fetc?")).value_or(0);
    EXPECT_GT(early, settled - 30 + 3);  // a weak signal settles slowly: still far above it
    // The two levels use different attenuator columns, 30 dB and 0 dB, each with its own hidden
    // error, so the settled step is 30 dB plus the difference between those errors.
    EXPECT_NEAR(measure(1000, -50), settled - 30 + hiddenError(1000, -50, TestSetPort::RfInOut) -
                                        hiddenError(1000, -20, TestSetPort::RfInOut),
                0.05);
}

TEST_F(Physics, MeterSetToAnotherFrequencyCorrectsWithTheWrongCalFactor)
{
    route(TestSetPort::RfInOut);
    const double right = measure(2000, -20);
    // Only the meter is retuned; the source stays at 2000 MHz, so the power at the sensor does not
    // change.
    t.send(kPowerMeterAddress, "freq 50 mhz");
    t.send(kPowerMeterAddress, "init1:imm");
    const double wrong = platform::parseDecimal(t.ask(kPowerMeterAddress, "fetc?")).value_or(0);
    const sim::BenchTruth& truth = t.bench.signalModel().truth();
    // What remains between the two readings is the difference of the two cal factors, the right
    // one for 2 GHz and the one used for 50 MHz.
    EXPECT_NEAR(wrong - right, truth.sensorCalFactor(2e9) - truth.sensorCalFactor(50e6), 0.01);
}

TEST_F(Physics, MeasurementTakesItsTimeAndOperationCompleteWaitsForIt)
{
    route(TestSetPort::RfInOut);
    measure(1000, -50);
    t.send(kPowerMeterAddress, "init1:imm");
    // Taken after the measurement has started, so the difference below is the time that *opc?
    // spent waiting for it.
    const std::int64_t before = t.clock.nowMs();
    EXPECT_EQ(t.ask(kPowerMeterAddress, "*opc?"), "1");
    EXPECT_GE(t.clock.nowMs() - before, 190);  // a weak signal is averaged longer
}

TEST_F(Physics, GeneratorReachesTheSensorWiredToIt)
{
    t.bench.signalModel().setSensorConnection(sim::SensorConnection::Generator);
    t.send(kGeneratorAddress, "freq 900 MHZ;:pow -15 DBM;:outp on");
    t.send(kPowerMeterAddress, "freq 900 mhz");
    t.clock.advance(1000);
    const double reading = platform::parseDecimal(t.ask(kPowerMeterAddress, "meas?")).value_or(0);
    const sim::BenchTruth& truth = t.bench.signalModel().truth();
    // Both instruments bring an error of their own: the generator's output and the sensor's
    // reading.
    EXPECT_NEAR(reading, -15 + truth.generatorError(900e6) + truth.sensorError(900e6), 0.02);
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
}

// The power meter verification's set-up: the generator feeds a splitter whose arms go to the
// sensor and to the test set, which measures what arrives with its own receiver.
TEST_F(Physics, TestSetMeasuresTheGeneratorsSplitterArm)
{
    t.send(kGeneratorAddress, "freq 1930 MHZ;:pow -4 DBM;:outp on");
    // Continuous measuring is switched off first, because a freely running meter ignores the
    // initiate that is part of read? and sends no reply.
    t.send(kPowerMeterAddress, "freq 1930 mhz;:init:cont off");
    ts("rfan:man:freq 1930 MHz");
    // The generator gives -4 dBm and the splitter takes about 6 dB, so close to -10 dBm arrives.
    // The receiver must be told to expect about that, or it gives no reading.
    ts("rfan:exp:pow -10");
    t.clock.advance(1000);
    const sim::BenchTruth& truth = t.bench.signalModel().truth();
    const double generator = -4 + truth.generatorError(1930e6);
    const double meter = platform::parseDecimal(t.ask(kPowerMeterAddress, "read?")).value_or(0);
    // The sensor's arm of the splitter loses 5.96 dB, the test set's arm 6.00 dB.
    EXPECT_NEAR(meter, generator - 5.96 + truth.sensorError(1930e6), 0.02);
    // Asks for one reading. The reply is a status and a value parted by a comma, and only status 0
    // marks a value that can be used.
    const auto testSet = [this](const std::string& query) {
        const std::vector<std::string> fields = platform::split(t.ask(kTestSetAddress, query), ',');
        EXPECT_EQ(fields.size(), 2u) << query;
        EXPECT_EQ(fields.front(), "0") << query;
        return platform::parseDecimal(fields.back()).value_or(0);
    };
    EXPECT_NEAR(testSet("read:txp?"), generator - 6.00 + truth.receiverError(1930e6), 0.03);
    // The thermal detector's paths are off by its null offset until the null is adjusted.
    EXPECT_NEAR(testSet("read:dap?") - testSet("read:wtp?"), truth.thermalNullOffsetDb(), 0.03);
    // Before the adjustment the detector's null error must be clearly different from zero, or the
    // adjustment below would prove nothing.
    EXPECT_GT(std::fabs(platform::parseDecimal(platform::split(t.ask(kTestSetAddress,
                                                                      "pl13:stat:ivol:volt:auto? rfi_null_err,dc"),
                                                               ',')
                                                   .front())
                            .value_or(0)),
              0.005);
    const std::int64_t before = t.clock.nowMs();
    // The adjustment takes at least 30 s of the bench's time, so this query gets a time-out of 60
    // s.
    EXPECT_EQ(t.ask(kTestSetAddress, "SYST:INST:THER:POW:NULL:ADJ?", 60000), "+0");
    EXPECT_GE(t.clock.nowMs() - before, 30000);
    // With the null adjusted, the thermal path agrees with the other one within the tolerance.
    EXPECT_NEAR(testSet("read:atxp?"), testSet("read:txp?"), 0.03);

    // Tuned away from the signal or told to expect far another power, the receiver has no reading.
    ts("rfan:man:freq 1940 MHz");
    // 9.91E+37 is the SCPI value for "not a number"; the status before it tells the cases apart, 1
    // for the wrong frequency and 6 for the wrong expected power.
    EXPECT_EQ(t.ask(kTestSetAddress, "read:txp?"), "1,9.91E+37");
    ts("rfan:man:freq 1930 MHz;:rfan:exp:pow 10");
    EXPECT_EQ(t.ask(kTestSetAddress, "read:txp?"), "6,9.91E+37");
    ts("rfan:exp:pow -10");
    // The variable truth refers to this same object, so receiverError in the next lines already
    // includes the fault.
    t.bench.signalModel().truth().receiverFaultDb = 1.5;
    EXPECT_NEAR(testSet("read:txp?"), generator - 6.00 + truth.receiverError(1930e6), 0.03);
    // The fault shows at 1930 MHz but not at 1000 MHz; the tolerance leaves room for the ordinary
    // error between the two frequencies.
    EXPECT_NEAR(truth.receiverError(1930e6) - truth.receiverError(1000e6), 1.5, 0.3);
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
}

TEST_F(Physics, OdditiesAreSwitches)
{
    route(TestSetPort::RfInOut);
    ts("pl13:stat:rfs1:lev:sysl:cal off");
    const double normal = measure(1000, -30);
    // At RF in/out, -30 dBm uses the 10 dB step, so this switch affects exactly the level measured
    // here.
    t.bench.signalModel().truth().deadAttenuatorColumn = 2;  // the 10 dB step
    EXPECT_NEAR(measure(1000, -30) - normal, 3.0, 0.03);
    // Cleared before the drift is switched on, so that only one oddity acts at a time.
    t.bench.signalModel().truth().deadAttenuatorColumn.reset();
    t.bench.signalModel().truth().driftDbPerMinute = 0.5;
    const double now = measure(1000, -30);
    t.clock.advance(120000);
    // Two minutes at 0.5 dB a minute make 1.0 dB; the second that measure() itself waits adds less
    // than 0.01 dB.
    EXPECT_NEAR(measure(1000, -30) - now, 1.0, 0.05);
}

}  // namespace

namespace {

// A meter measuring freely (as after its reset) ignores the initiate of a read and gives no reply;
// once it measures when asked, it reads.
TEST(PowerMeterModel, ReadWhileMeasuringFreelyIsIgnored)
{
    testing_support::TestBench t;
    t.addStandardBench(4);
    // The reset puts the meter back to measuring freely, whatever the bench's set-up left it in.
    t.send(testing_support::kPowerMeterAddress, "*rst");
    EXPECT_EQ(t.ask(testing_support::kPowerMeterAddress, "read?", 1000), "<time-out>");
    // The refused initiate is found in the error queue, which tells this time-out from an
    // instrument that is not there.
    EXPECT_EQ(t.ask(testing_support::kPowerMeterAddress, "syst:err?"), "-213,\"Init ignored\"");
    t.send(testing_support::kPowerMeterAddress, "init:cont off");
    EXPECT_NE(t.ask(testing_support::kPowerMeterAddress, "read?"), "<time-out>");
}

}  // namespace

namespace {

using sim::TestSetPort;

// Both sources reach the analyzer through the loopback path with its gain; source 2 passes its own
// switch too, whose offset a program must measure, not take from source 1. The hidden offsets are
// large enough to matter and small enough to stay within what the tests' limits allow, and each
// takes either sign over the seeds, so a program that gets a sign wrong fails on some bench.
TEST(LoopbackPath, Source2ArrivesWithThePathGainAndItsSwitchOffset)
{
    // Collect the signs met over the seeds; a set holds each of true and false once, so size 2 at
    // the end means both occurred.
    std::set<bool> offsetSigns;
    std::set<bool> formatGainSigns;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        sim::SignalModel model(seed, 1.0);
        const sim::BenchTruth& truth = model.truth();
        EXPECT_GE(std::fabs(truth.source2LoopbackOffsetDb()), 0.4);
        EXPECT_LE(std::fabs(truth.source2LoopbackOffsetDb()), 0.8);
        EXPECT_GE(std::fabs(truth.ddcModulatedFormatGainDb()), 0.4);
        EXPECT_LE(std::fabs(truth.ddcModulatedFormatGainDb()), 0.8);
        offsetSigns.insert(truth.source2LoopbackOffsetDb() > 0);
        formatGainSigns.insert(truth.ddcModulatedFormatGainDb() > 0);

        model.attachTestSet(nullptr, true, true);
        model.setLoopbackLatches({.source1Path = true, .source2Path = true, .loopback = true}, 0);
        const double hertz = 1200e6;
        for (int number : {1, 2}) {
            // Level correction is off, so the source's hidden error stays in the signal and can be
            // expected by name below.
            model.setSource(number, {.frequencyHz = hertz, .levelDbm = -30, .on = true, .levelCorrection = false}, 0);
            const std::optional<sim::SignalModel::Signal> arrived = model.sourceAtAnalyzer(number, 0);
            ASSERT_TRUE(arrived);
            // -30 dBm at RF in/out is 10 dB below the top level of -20, hence the 10 dB attenuator
            // column.
            const double sourceError = truth.sourceError(number, TestSetPort::RfInOut, hertz, sim::AttenuatorColumn(10, false));
            // Source 1 does not pass the extra switch, so its share is zero.
            const double switchDb = number == 2 ? truth.source2LoopbackOffsetDb() : 0.0;
            // The model is asked directly, with no meter in between, so the sum must agree to
            // within rounding.
            EXPECT_NEAR(arrived->dbm, -30 + sourceError + truth.loopbackGain(hertz) + switchDb, 1e-9) << "source " << number;
        }
    }
    EXPECT_EQ(offsetSigns.size(), 2u);
    EXPECT_EQ(formatGainSigns.size(), 2u);
}

}  // namespace

namespace {

// Every varied quantity stays within its span, moves from one band to the next, and is its own
// for each seed and each source: a value read at the wrong frequency is another value.
TEST(BenchVariation, StaysWithinItsSpanAndMovesWithFrequencySeedAndSource)
{
    const double bands[] = {464e6, 882e6, 1747e6, 1880e6, 2170e6};
    for (std::uint32_t seed : {1u, 2u, 20261213u}) {
        const sim::BenchTruth truth(seed);
        const sim::BenchTruth other(seed + 1);
        for (std::size_t q = 0; q < sim::kVariedQuantities; ++q) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", quantity " << q);
            const auto quantity = static_cast<sim::Varied>(q);
            double least = 1e9;
            double most = -1e9;
            for (double hertz : bands) {
                const double value = truth.varied(quantity, hertz, -2, 3);
                EXPECT_GE(value, -2);
                EXPECT_LE(value, 3);
                least = std::min(least, value);
                most = std::max(most, value);
                EXPECT_NE(value, other.varied(quantity, hertz, -2, 3));
                EXPECT_NE(value, truth.varied(quantity, hertz, -2, 3, 2));
                EXPECT_EQ(value, truth.varied(quantity, hertz, -2, 3));  // seeded: it repeats
            }
            EXPECT_GT(most - least, 0.2) << "the bands all but alike";
        }
    }
}

}  // namespace
