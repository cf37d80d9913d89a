#pragma once

#include "burstwise/visa_session.h"

#include <string>
#include <vector>

namespace burstwise {

// The source numbers of the measurements: 0 is RF source 1, 1 is RF source 2.
inline constexpr int kSource1 = 0;
inline constexpr int kSource2 = 1;

// The program's measurement settings, one object for the whole program. The test options dialog
// changes them for the next run, so a measurement reads them each time it runs, never a copy
// taken when it was made; the object must outlive every measurement.
struct MeasurementSettings {
    int measIterations = 50;  // iterations of each source 1 measurement
};

// GMSK phase and frequency error (clsPFERMeas).
class clsPFERMeas {
public:
    clsPFERMeas(clsVisa& visa, const MeasurementSettings& settings) : visa_(visa), settings_(settings) {}

    void initMeas(int numConfigs);
    // True when an error occurred; what the configuration did not give stays no reading.
    bool runMeas(visa::ViSession vi, int config, int source);

    int worstIntegrity() const;
    double maxFreqError() const;
    double maxRmsPhaseError() const;
    double maxPeakPhaseError() const;
    double freqErrLowLimit(int) const { return -20; }
    double freqErrHighLimit(int) const { return 20; }
    std::string freqErrUnits() const { return "Hz"; }
    double rmsPhaseErrLowLimit(int) const { return 0; }
    double rmsPhaseErrHighLimit(int) const { return 1; }
    std::string rmsPhaseErrUnits() const { return "deg"; }
    double peakPhaseErrLowLimit(int) const { return -4; }
    double peakPhaseErrHighLimit(int) const { return 4; }
    std::string peakPhaseErrUnits() const { return "deg"; }
    std::string getFreqErrPassFailString(double value, int band) const;
    std::string getRmsPhaseErrPassFailString(double value, int band) const;
    std::string getPeakPhaseErrPassFailString(double value, int band) const;

private:
    clsVisa& visa_;
    const MeasurementSettings& settings_;
    int numConfigs_ = 0;
    std::vector<double> freqErrors_;
    std::vector<double> rmsPhaseErrors_;
    std::vector<double> peakPhaseErrors_;
    std::vector<int> integrities_;
};

// GMSK power versus time against a custom mask (clsPVTMeas).
class clsPVTMeas {
public:
    clsPVTMeas(clsVisa& visa, const MeasurementSettings& settings) : visa_(visa), settings_(settings) {}

    void initMeas(int numConfigs);
    bool runMeas(visa::ViSession vi, int config, int source);

    double worstBurstFlatness() const;
    double burstFlatnessLowLimit(int) const { return -1; }
    double burstFlatnessHighLimit(int) const { return 1; }
    std::string burstFlatnessUnits() const { return "dB"; }
    int worstIntegrity() const;
    std::string getBurstFlatnessPassFailString(double value, int band) const;

private:
    clsVisa& visa_;
    const MeasurementSettings& settings_;
    int numConfigs_ = 0;
    std::vector<double> upper_;
    std::vector<double> lower_;
    std::vector<int> integrities_;
};

// 8PSK modulation accuracy (clsModAcc).
class clsModAcc {
public:
    clsModAcc(clsVisa& visa, const MeasurementSettings& settings) : visa_(visa), settings_(settings) {}

    void initMeas(int numConfigs);
    bool runMeas(visa::ViSession vi, int config);

    int worstIntegrity() const;
    double worstEpskFreqError() const;
    double worstRmsEvm() const;
    double worstOriginOffset() const;
    double epskFreqErrorLowLimit(int) const { return -20; }
    double epskFreqErrorHighLimit(int) const { return 20; }
    std::string epskFreqErrorUnits() const { return "hz"; }
    double rmsEvmLowLimit(int) const { return 0; }
    double rmsEvmHighLimit(int) const { return 4; }
    std::string rmsEvmUnits() const { return "%"; }
    double originOffsetLowLimit(int) const { return 35; }
    double originOffsetHighLimit(int) const { return 35; }
    std::string originOffsetUnits() const { return "dB"; }
    std::string getEpskFreqErrorPassFailString(double value, int band) const;
    std::string getRmsEvmPassFailString(double value, int band) const;
    std::string getOriginOffsetPassFailString(double value, int band) const;

private:
    clsVisa& visa_;
    const MeasurementSettings& settings_;
    int numConfigs_ = 0;
    std::vector<double> freqErrors_;
    std::vector<double> rmsEvms_;
    std::vector<double> originOffsets_;
    std::vector<int> integrities_;
};

}  // namespace burstwise
