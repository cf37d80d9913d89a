/*
 * Works out the power that arrives at the power sensor and at the test set's analyzer at a given
 * time, from the sources, routing, latches, generator and wiring. Each setter that takes a time
 * first records the steady sensor signal, then changes the state and notes both; atSensor() later
 * blends from the old power to the new one, and sensorReading() adds the sensor's errors and
 * noise. Gains and losses are applied in dB, but signals are summed in milliwatts. An empty
 * optional means no signal, which is different from a very low level.
 */
#include "sim/signal_model.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

double toMilliwatts(double dbm)
{
    return std::pow(10.0, dbm / 10.0);
}

double toDbm(double milliwatts)
{
    return 10.0 * std::log10(milliwatts);
}

// At and below this level the sensor's averaging makes it settle slowly.
constexpr double kSlowSettlingBelowDbm = -40;

double settlingTimeConstantMs(double dbm)
{
    return dbm > kSlowSettlingBelowDbm ? 10.0 : 50.0;
}

// The port's top level with the attenuator at 0 dB: RF OUT ONLY has 10 dB more.
double topOfZeroDbRange(TestSetPort port)
{
    return port == TestSetPort::RfOutOnly ? -10.0 : -20.0;
}

}  // namespace

// The noise engine gets a seed derived from the same number, so one seed repeats the same noise
// for the same order of calls.
SignalModel::SignalModel(std::uint32_t seed, double timeScale)
    : truth_(seed), noise_(seed ^ 0x5eed5eedu), timeScale_(timeScale)
{
}

// The table is borrowed, so it must outlive its use here. Null means that sourceOutput() adds no
// level correction.
void SignalModel::attachTestSet(const LevelLossTable* levelLoss, bool outOnlyPort, bool source2Fitted)
{
    levelLoss_ = levelLoss;
    outOnlyPort_ = outOnlyPort;
    source2Fitted_ = source2Fitted;
}

void SignalModel::setSource(int number, const TestSetSource& state, std::int64_t atMs)
{
    // Has to come before the state is overwritten: this is the level the sensor settles from.
    const std::optional<Signal> before = steadyAtSensor(atMs);
    TestSetSource& source = sources_[number == 2 ? 1 : 0];
    // Only the step from off to on restarts the drift clock; a new level or frequency on a running
    // source keeps the drift it has gathered. The test needs the old state, so it stands before
    // the assignment.
    if (state.on && !source.on)
        sourceOnSinceMs_[number == 2 ? 1 : 0] = atMs;
    source = state;
    noteChange(atMs, before);
}

void SignalModel::setRouting(TestSetPort port, std::int64_t atMs)
{
    const std::optional<Signal> before = steadyAtSensor(atMs);
    routing_ = port;
    noteChange(atMs, before);
}

void SignalModel::setLoopbackLatches(const LoopbackLatches& latches, std::int64_t atMs)
{
    const std::optional<Signal> before = steadyAtSensor(atMs);
    latches_ = latches;
    noteChange(atMs, before);
}

void SignalModel::setGenerator(double frequencyHz, double levelDbm, bool on, std::int64_t atMs)
{
    const std::optional<Signal> before = steadyAtSensor(atMs);
    generatorFrequencyHz_ = frequencyHz;
    generatorDbm_ = levelDbm;
    generatorOn_ = on;
    noteChange(atMs, before);
}

// Only the latest change is kept. Its starting point is a steady level, so a second change made
// during settling starts from where the first would have ended.
void SignalModel::noteChange(std::int64_t atMs, const std::optional<Signal>& before)
{
    changedAtMs_ = atMs;
    beforeChange_ = before;
}

int SignalModel::attenuatorDb(int number) const
{
    const double top = topOfZeroDbRange(routing_);
    const double level = source(number).levelDbm;
    if (level >= top)
        return 0;
    // Rounds up to the next 10 dB step, at most 100 dB. On RF IN/OUT (top -20 dBm) a level of -45
    // gives 25 / 10 = 2.5, so 30 dB. The 1e-9 keeps an exact step such as -30 at 10 dB when
    // rounding error lifts the quotient slightly above 1.
    return std::min(100, static_cast<int>(std::ceil((top - level) / 10.0 - 1e-9)) * 10);
}

double SignalModel::sensorCableLoss(double frequencyHz) const
{
    // The dB loss grows with the square root of frequency: at 4 GHz it is twice the 1 GHz value.
    // The clamp keeps a negative frequency out of the root.
    return sensorCableLoss_ * std::sqrt(std::max(frequencyHz, 0.0) / 1e9);
}

std::optional<SignalModel::Signal> SignalModel::sourceAtPort(int number, TestSetPort port, std::int64_t atMs) const
{
    // The path latch alone takes the source off the port, whether or not the loopback switch is
    // set.
    if (routing_ != port || (port == TestSetPort::RfOutOnly && !outOnlyPort_) || inLoopback(number))
        return std::nullopt;
    std::optional<Signal> signal = sourceOutput(number, port, atMs);
    if (signal && number == 1 && port == TestSetPort::RfInOut)
        signal->dbm -= latches_.sectionBDb;
    return signal;
}

std::optional<SignalModel::Signal> SignalModel::atAnalyzer(std::int64_t atMs) const
{
    // One path latch is enough to shut out the signal from RF IN/OUT. If the loopback switch is
    // then not set, the result is empty.
    if (!inLoopback(1) && !inLoopback(2))
        return atTestSetInput();
    std::optional<Signal> total;
    for (int number : {1, 2}) {
        const std::optional<Signal> signal = sourceAtAnalyzer(number, atMs);
        if (!signal)
            continue;
        // Powers add in milliwatts and the stronger signal gives the frequency: two sources at -20
        // dBm each make about -17 dBm. The first signal found is taken as it is.
        if (!total || signal->dbm > total->dbm)
            total = Signal{total ? toDbm(toMilliwatts(total->dbm) + toMilliwatts(signal->dbm)) : signal->dbm,
                           signal->frequencyHz};
        else
            total->dbm = toDbm(toMilliwatts(total->dbm) + toMilliwatts(signal->dbm));
    }
    return total;
}

std::optional<SignalModel::Signal> SignalModel::sourceAtAnalyzer(int number, std::int64_t atMs) const
{
    if (!inLoopback(number) || !latches_.loopback)
        return std::nullopt;
    std::optional<Signal> signal = sourceOutput(number, TestSetPort::RfInOut, atMs);
    if (signal)
        signal->dbm += truth_.loopbackGain(signal->frequencyHz) + (number == 2 ? truth_.source2LoopbackOffsetDb() : 0.0);
    return signal;
}

std::optional<SignalModel::Signal> SignalModel::sourceOutput(int number, TestSetPort port, std::int64_t atMs) const
{
    const TestSetSource& state = source(number);
    if (!state.on || (number == 2 && !source2Fitted_))
        return std::nullopt;
    // Bypass starts more than 10 dB above the 0 dB range: above -10 dBm on RF IN/OUT, above 0 dBm
    // on RF OUT ONLY. The column chosen here serves both the source error and the loss lookup, so
    // the correction refers to the path in use.
    const bool bypass = state.levelDbm > topOfZeroDbRange(port) + 10.0;
    const int column = AttenuatorColumn(attenuatorDb(number), bypass);
    double level = state.levelDbm + truth_.sourceError(number, port, state.frequencyHz, column);
    if (state.levelCorrection && levelLoss_ != nullptr)
        level += levelLoss_->levelLoss(number, port, state.frequencyHz, column).value_or(0.0);
    const std::int64_t onForMs = atMs - sourceOnSinceMs_[number == 2 ? 1 : 0];
    // Drift per minute at the bench's pace: with a time scale of 0.1, a full minute's drift builds
    // up in 6 s. A time before the switch-on counts as no drift.
    level += truth_.driftDbPerMinute * static_cast<double>(std::max<std::int64_t>(onForMs, 0)) / (60000.0 * timeScale_);
    if (state.iqModulation)
        level += truth_.iqStepDb(state.frequencyHz);
    return Signal{level, state.frequencyHz};
}

// Never returns AsInstructed. A connection set explicitly wins; otherwise a test set source that
// is on goes before the generator.
SensorConnection SignalModel::resolvedConnection() const
{
    if (connection_ != SensorConnection::AsInstructed)
        return connection_;
    if (source(1).on || source(2).on)
        return routing_ == TestSetPort::RfOutOnly ? SensorConnection::RfOutOnly : SensorConnection::RfInOut;
    return generatorOn_ ? SensorConnection::Splitter : SensorConnection::Nothing;
}

std::optional<SignalModel::Signal> SignalModel::generatorOutput() const
{
    if (!generatorOn_)
        return std::nullopt;
    return Signal{generatorDbm_ + truth_.generatorError(generatorFrequencyHz_), generatorFrequencyHz_};
}

std::optional<SignalModel::Signal> SignalModel::atTestSetInput() const
{
    std::optional<Signal> signal = resolvedConnection() == SensorConnection::Splitter ? generatorOutput() : std::nullopt;
    if (signal)
        signal->dbm -= kSplitterToTestSetDb;
    return signal;
}

// Leaves out settling but still depends on the time, because a source drifts while it is on.
std::optional<SignalModel::Signal> SignalModel::steadyAtSensor(std::int64_t atMs) const
{
    const SensorConnection connection = resolvedConnection();
    std::optional<Signal> arriving;
    const auto add = [&arriving](const std::optional<Signal>& signal) {
        if (!signal)
            return;
        if (!arriving) {
            arriving = signal;
            return;
        }
        const double sum = toMilliwatts(arriving->dbm) + toMilliwatts(signal->dbm);
        // Compares with the level before the sum is stored; after that the total would hide which
        // signal was stronger.
        if (signal->dbm > arriving->dbm)
            arriving->frequencyHz = signal->frequencyHz;
        arriving->dbm = toDbm(sum);
    };
    switch (connection) {
    case SensorConnection::RfInOut:
    case SensorConnection::RfOutOnly: {
        const TestSetPort port =
            connection == SensorConnection::RfOutOnly ? TestSetPort::RfOutOnly : TestSetPort::RfInOut;
        add(sourceAtPort(1, port, atMs));
        add(sourceAtPort(2, port, atMs));
        break;
    }
    case SensorConnection::Generator:
        add(generatorOutput());
        break;
    case SensorConnection::Splitter:
        if (std::optional<Signal> signal = generatorOutput()) {
            signal->dbm -= kSplitterToSensorDb;
            add(signal);
        }
        break;
    case SensorConnection::AsInstructed:
    case SensorConnection::Nothing:
        break;
    }
    // Taken off after the sum, so the stronger signal's frequency sets the loss for the whole.
    if (arriving)
        arriving->dbm -= sensorCableLoss(arriving->frequencyHz);
    return arriving;
}

std::optional<SignalModel::Signal> SignalModel::atSensor(std::int64_t atMs) const
{
    std::optional<Signal> now = steadyAtSensor(atMs);
    const double sinceChange = static_cast<double>(atMs - changedAtMs_);
    if (!now)
        return std::nullopt;
    const double before = beforeChange_ ? toMilliwatts(beforeChange_->dbm) : 0.0;
    const double after = toMilliwatts(now->dbm);
    // Exponential settling in milliwatts. From -20 to -10 dBm at time scale 1, after 10 ms: 0.1 -
    // 0.09 * 0.368 = 0.067 mW, about -11.8 dBm. A time before the change still gives the old
    // power, though with the new frequency.
    const double remaining = sinceChange < 0 ? 1.0 : std::exp(-sinceChange / (settlingTimeConstantMs(now->dbm) * timeScale_));
    const double milliwatts = after + (before - after) * remaining;
    // Happens at the very moment a signal appears where there was none; zero has no logarithm.
    if (milliwatts <= 0)
        return std::nullopt;
    now->dbm = toDbm(milliwatts);
    return now;
}

std::optional<double> SignalModel::sensorReading(std::int64_t atMs, double meterFrequencyHz)
{
    const std::optional<Signal> signal = atSensor(atMs);
    if (!signal)
        return std::nullopt;
    // The zero offset is a power, so it is added in milliwatts and weighs most on weak signals.
    const double power = toDbm(toMilliwatts(signal->dbm) + truth_.sensorZeroOffsetMw);
    if (power < kSensorLowestDbm || power > kSensorHighestDbm)
        return std::nullopt;
    // Noise in dB grows as the power falls: about 0.002 at -20 dBm, 0.010 at -50 and 0.082 at -60.
    const double sigma = 0.002 + 0.008 * std::pow(10.0, (-50.0 - power) / 10.0);
    std::normal_distribution<double> noise(0.0, sigma);
    // The two cal factors cancel when the meter is set to the signal's frequency; otherwise their
    // difference stays in the reading.
    return power + truth_.sensorError(signal->frequencyHz) + truth_.sensorCalFactor(signal->frequencyHz) -
           truth_.sensorCalFactor(meterFrequencyHz) + noise(noise_);
}

double SignalModel::gaussian(double sigma)
{
    // Draws from the same engine as sensorReading(), so an extra call shifts the noise of later
    // readings.
    return std::normal_distribution<double>(0.0, sigma)(noise_);
}

}  // namespace sim
