#pragma once

#include "burstwise/measurements.h"
#include "burstwise/power_meas.h"
#include "burstwise/results_grid.h"
#include "burstwise/test_options.h"
#include "results/run_record.h"

#include <memory>
#include <string>
#include <vector>

namespace burstwise {

// The measurement objects of a run: five made once per run, three per band once the band's power
// levels are known. A band without its power levels has no power objects.
struct RunMeasurements {
    RunMeasurements(clsVisa& visa, const MeasurementSettings& settings)
        : pfer1(visa, settings), pvt1(visa, settings), modAcc(visa, settings), pfer2(visa, settings), pvt2(visa, settings)
    {
    }

    clsPFERMeas pfer1;
    clsPVTMeas pvt1;
    clsModAcc modAcc;
    clsPFERMeas pfer2;
    clsPVTMeas pvt2;
    std::unique_ptr<clsGmskPower> gmsk1;
    std::unique_ptr<clsEpskPower> epsk1;
    std::unique_ptr<clsGmskPower> gmsk2;
};

// showBandResults: appends the result rows of one band for the selected tests and returns how
// many of them did not pass. A power row of a band that has no power objects (its source 1 set-up
// or level search failed) shows no reading and fails. Each row also goes into `recorded` when
// one is given.
int ShowBandResults(ResultsGrid& grid, int band, const TestSelection& selection, const RunMeasurements& m,
                    const std::string& decimalSeparator, std::vector<results::RunPoint>* recorded = nullptr);

}  // namespace burstwise
