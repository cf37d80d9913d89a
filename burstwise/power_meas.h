#pragma once

#include "burstwise/measurements.h"

#include <memory>
#include <string>
#include <vector>

namespace burstwise {

// The burst power measurement itself (clsEtxpBase): each configuration's deviation from the
// power expected of it, kept as its size.
class clsEtxpBase {
public:
    explicit clsEtxpBase(clsVisa& visa) : visa_(visa) {}

    void initMeas(int numConfigs);
    bool runMeas(visa::ViSession vi, int config, int source, double expectedPower);

    int worstIntegrity() const;
    double maxPowerError() const;

private:
    clsVisa& visa_;
    int numConfigs_ = 0;
    std::vector<double> powerErrors_;
    std::vector<int> integrities_;
};

// The expected powers of the power measurements: the CW powers measured through the loopback at
// the main level and at the two offsets.
struct ExpectedPowers {
    double src1MainPower = 0;
    double src1Offset1CWPower = 0;
    double src1Offset2CWPower = 0;
    // The power a configuration's burst is expected at: offset 1 for configuration 0, the main
    // power for 1 and 3, offset 2 for 2; the second source always at the first power.
    double forConfig(int config, int source) const;
};

// Burst power with both bursts GMSK (clsGmskPower) or 8PSK (clsEpskPower).
class clsBurstPower {
public:
    void initMeas(int numConfigs, double src1MainPower, double src1Offset1CWPower, double src1Offset2CWPower);
    bool runMeas(visa::ViSession vi, int config, int source);

    double maxPowerErr() const { return base_.maxPowerError(); }
    double powerErrLowLimit(int = 0) const { return -1; }
    double powerErrHighLimit(int = 0) const { return 1; }
    std::string powerErrUnits() const { return "dB"; }
    int worstIntegrity() const { return base_.worstIntegrity(); }
    std::string getPowerErrPassFailString(double value) const;

protected:
    clsBurstPower(clsVisa& visa, const MeasurementSettings& settings) : visa_(visa), settings_(settings), base_(visa) {}
    // Never deleted as a clsBurstPower: each measurement is owned as its own kind.
    ~clsBurstPower() = default;
    clsBurstPower(const clsBurstPower&) = delete;
    clsBurstPower& operator=(const clsBurstPower&) = delete;
    virtual std::vector<std::string> settings(int source) const = 0;
    // Whether the second source's row of the expected powers applies.
    virtual bool bySource() const = 0;

    clsVisa& visa_;
    const MeasurementSettings& settings_;

private:
    clsEtxpBase base_;
    ExpectedPowers expected_;
};

class clsGmskPower final : public clsBurstPower {
public:
    clsGmskPower(clsVisa& visa, const MeasurementSettings& settings) : clsBurstPower(visa, settings) {}

private:
    std::vector<std::string> settings(int source) const override;
    bool bySource() const override { return true; }
};

class clsEpskPower final : public clsBurstPower {
public:
    clsEpskPower(clsVisa& visa, const MeasurementSettings& settings) : clsBurstPower(visa, settings) {}

private:
    std::vector<std::string> settings(int source) const override;
    bool bySource() const override { return false; }
};

// CW power through the loopback (clsCWPowerMeas): one power, not kept.
class clsCWPowerMeas {
public:
    explicit clsCWPowerMeas(clsVisa& visa) : visa_(visa) {}
    bool runMeas(visa::ViSession vi, double power, double loopbackGain, double& measuredPower);

private:
    clsVisa& visa_;
};

}  // namespace burstwise
