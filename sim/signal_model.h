#pragma once

#include "sim/bench_truth.h"

#include <cstdint>
#include <optional>
#include <random>

namespace sim {

// Where the power sensor is connected. As instructed, it sits on the port whose source is
// routed and on, as an engineer who follows the setup windows connects it; with no source of the
// test set on, the generator feeds a power splitter whose arms go to the sensor and to the test
// set's RF IN/OUT port (the power meter verification's set-up).
enum class SensorConnection { AsInstructed, RfInOut, RfOutOnly, Generator, Splitter, Nothing };

// The test set's level-loss data as it corrects its sources: the loss of the path, positive
// when less power arrives than was set, for a source, port, frequency and attenuator column.
class LevelLossTable {
public:
    virtual ~LevelLossTable() = default;
    // Nothing when the test set holds no data for that source and port.
    virtual std::optional<double> levelLoss(int source, TestSetPort port, double frequencyHz, int column) const = 0;
};

// One RF source of the test set as its commands set it.
struct TestSetSource {
    double frequencyHz = 1e9;
    double levelDbm = -20;
    bool on = false;
    bool levelCorrection = true;  // the level system-loss correction
    bool iqModulation = false;    // the IQ modulator is on: the level changes by its step
};

// Option 003's latches: a source goes into the loopback path to the test set's own analyzer
// only with both its path latch and the loopback switch set; with the path latch alone it goes
// nowhere. Section B of attenuator 1 attenuates source 1 on its way to the RF IN/OUT port.
struct LoopbackLatches {
    bool source1Path = false;
    bool source2Path = false;
    bool loopback = false;
    double sectionBDb = 0;
};

// The signal state of the bench that the instruments share: what the test set's sources and the
// generator put out, where it is routed, what is wired to the sensor, and what really reaches it.
// Every change is stamped with the instrument time at which it happens, so a reading taken too
// soon after a level change shows the sensor still settling.
class SignalModel {
public:
    // `timeScale` is the bench's pace: every duration of the physics (the sensor's settling, a
    // source's drift per minute) runs at it, as the instruments' own durations do, so a quick
    // demonstration measures what a real-time run measures.
    SignalModel(std::uint32_t seed, double timeScale);

    BenchTruth& truth() { return truth_; }
    const BenchTruth& truth() const { return truth_; }

    // The test set.
    void attachTestSet(const LevelLossTable* levelLoss, bool outOnlyPort, bool source2Fitted);
    const TestSetSource& source(int number) const { return sources_[number == 2 ? 1 : 0]; }
    void setSource(int number, const TestSetSource& state, std::int64_t atMs);
    TestSetPort routing() const { return routing_; }
    void setRouting(TestSetPort port, std::int64_t atMs);
    // The attenuator the test set chooses for the level of a source at its routed port.
    int attenuatorDb(int number) const;

    const LoopbackLatches& loopbackLatches() const { return latches_; }
    void setLoopbackLatches(const LoopbackLatches& latches, std::int64_t atMs);

    // The signal generator.
    void setGenerator(double frequencyHz, double levelDbm, bool on, std::int64_t atMs);

    // The wiring and the loss of the cable to the sensor, in dB at 1 GHz (more above, less
    // below); a sensor screwed straight onto the port has none.
    void setSensorConnection(SensorConnection connection) { connection_ = connection; }
    SensorConnection sensorConnection() const { return connection_; }
    void setSensorCableLossAt1GHz(double db) { sensorCableLoss_ = db; }
    double sensorCableLoss(double frequencyHz) const;

    // The power reaching the sensor at a moment, in dBm, and its frequency; nothing when no
    // signal does.
    struct Signal {
        double dbm;
        double frequencyHz;
    };
    std::optional<Signal> atSensor(std::int64_t atMs) const;
    // The power the sensor settles to after the latest change: what sets its range and averaging.
    std::optional<Signal> steadyAtSensor(std::int64_t atMs) const;

    // What arrives at the test set's RF IN/OUT port from outside: the generator's splitter arm.
    std::optional<Signal> atTestSetInput() const;
    // What reaches the test set's own analyzer: source 1 through the loopback path when it is
    // latched there, otherwise what arrives at RF IN/OUT from outside.
    std::optional<Signal> atAnalyzer(std::int64_t atMs) const;
    // What one source brings to the analyzer through the loopback; nothing when it is not
    // latched there or off.
    std::optional<Signal> sourceAtAnalyzer(int number, std::int64_t atMs) const;

    // The splitter's loss from the generator to each arm, in dB.
    static constexpr double kSplitterToSensorDb = 5.96;
    static constexpr double kSplitterToTestSetDb = 6.00;

    // What the power meter shows for a reading taken at `atMs`: the power at the sensor through
    // the sensor's errors, the cal factor of `meterFrequencyHz`, settling and noise; nothing when
    // the power is outside the sensor's range (the meter shows its overrange mark).
    std::optional<double> sensorReading(std::int64_t atMs, double meterFrequencyHz);

    // Measurement noise of the bench's instruments, drawn from the bench's seed.
    double gaussian(double sigma);

    static constexpr double kSensorLowestDbm = -70;
    static constexpr double kSensorHighestDbm = 20;

private:
    SensorConnection resolvedConnection() const;
    std::optional<Signal> generatorOutput() const;
    std::optional<Signal> sourceAtPort(int number, TestSetPort port, std::int64_t atMs) const;
    // The level a source puts out on the path of `port`, before the loopback latches.
    std::optional<Signal> sourceOutput(int number, TestSetPort port, std::int64_t atMs) const;
    bool inLoopback(int number) const { return number == 2 ? latches_.source2Path : latches_.source1Path; }
    void noteChange(std::int64_t atMs, const std::optional<Signal>& before);

    BenchTruth truth_;
    std::mt19937 noise_;
    double timeScale_;
    const LevelLossTable* levelLoss_ = nullptr;
    bool outOnlyPort_ = false;
    bool source2Fitted_ = true;
    TestSetSource sources_[2];
    TestSetPort routing_ = TestSetPort::RfInOut;
    LoopbackLatches latches_;
    double generatorFrequencyHz_ = 1e9;
    double generatorDbm_ = -135;
    bool generatorOn_ = false;
    SensorConnection connection_ = SensorConnection::AsInstructed;
    double sensorCableLoss_ = 0;
    std::int64_t changedAtMs_ = -1000000;
    std::optional<Signal> beforeChange_;
    std::int64_t sourceOnSinceMs_[2] = {0, 0};
};

}  // namespace sim
