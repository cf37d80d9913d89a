#pragma once

#include <array>
#include <string>

namespace burstwise {

// The test numbers of the options dialog's test boxes.
inline constexpr int kSource1GmskPfer = 0;
inline constexpr int kSource1GmskPvt = 1;
inline constexpr int kSource1GmskPower = 2;
inline constexpr int kSource1EpskPower = 3;
inline constexpr int kSource1EpskModAcc = 4;
inline constexpr int kSource2GmskPfer = 5;
inline constexpr int kSource2GmskPvt = 6;
inline constexpr int kSource2GmskPower = 7;
inline constexpr int kCalibrateSource = 8;
inline constexpr int kNumBands = 5;
inline constexpr int kNumTests = 9;

// What a run measures (frmChooseTests' boxes): the bands and the tests. A dialog loaded afresh
// has nothing but "Calibrate source" selected.
struct TestSelection {
    std::array<bool, kNumBands> bands{};
    std::array<bool, kNumTests> tests{false, false, false, false, false, false, false, false, true};

    bool band(int index) const { return bands.at(static_cast<std::size_t>(index)); }
    bool test(int number) const { return tests.at(static_cast<std::size_t>(number)); }
};

// The default options (setDefaultTestOptions): every band and tests 0 to 7; the calibration keeps
// its own state.
void SetDefaultTestOptions(TestSelection& selection);

// The measurement steps a selection takes, which the progress bar counts: for each selected band,
// 4 for each selected source 1 test (one per configuration) and 1 for each selected source 2 test.
int StepCount(const TestSelection& selection);

// The steps of one band's source 1 tests, in the order they run, and of its source 2 tests.
inline constexpr std::array<int, 5> kSource1Order{kSource1GmskPower, kSource1GmskPfer, kSource1GmskPvt,
                                                  kSource1EpskPower, kSource1EpskModAcc};
inline constexpr std::array<int, 3> kSource2Order{kSource2GmskPfer, kSource2GmskPvt, kSource2GmskPower};

// The options dialog's captions for the bands ("GSM900 (943MHz / ARFCN 40)").
std::string BandOptionText(int band);

}  // namespace burstwise
