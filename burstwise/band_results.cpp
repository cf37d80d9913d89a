/*
 * Turns one band's measurements into result rows, shows them in the grid and counts those that did
 * not pass. The selected tests decide which helpers run; each helper takes the worst reading, the
 * limits, the unit and the verdict from a measurement object. The finished rows then go one by one
 * to the optional record and to the grid, so both hold the same rows in the same order.
 */
#include "burstwise/band_results.h"

#include "burstwise/bands.h"
#include "burstwise/meas_judging.h"
#include "platform/text.h"

#include <cmath>
#include <vector>

namespace burstwise {
namespace {

// One row before formatting; a high limit that is no reading shows "---".
struct ResultRow {
    // Source and test are bare pointers that the row does not own; the helpers here are given
    // string literals, which outlive it.
    const char* source;
    const char* test;
    double value;
    double low;
    double high;
    std::string unit;
    // Compared with the exact text "Pass" later on; any other text counts as a failure.
    std::string result;
};

// Adds three rows. The value shown is also the value judged, so a row's number and its verdict
// cannot come from different readings.
void addPfer(std::vector<ResultRow>& rows, const char* source, const clsPFERMeas& p, int band)
{
    rows.push_back({source, "GMSK Frequency Error", p.maxFreqError(), p.freqErrLowLimit(band),
                           p.freqErrHighLimit(band), p.freqErrUnits(), p.getFreqErrPassFailString(p.maxFreqError(), band)});
    rows.push_back({source, "GMSK RMS Phase Error", p.maxRmsPhaseError(), p.rmsPhaseErrLowLimit(band),
                           p.rmsPhaseErrHighLimit(band), p.rmsPhaseErrUnits(),
                           p.getRmsPhaseErrPassFailString(p.maxRmsPhaseError(), band)});
    rows.push_back({source, "GMSK Peak Phase Error", p.maxPeakPhaseError(), p.peakPhaseErrLowLimit(band),
                           p.peakPhaseErrHighLimit(band), p.peakPhaseErrUnits(),
                           p.getPeakPhaseErrPassFailString(p.maxPeakPhaseError(), band)});
}

void addPvt(std::vector<ResultRow>& rows, const char* source, const clsPVTMeas& p, int band)
{
    rows.push_back({source, "GMSK Burst Flatness", p.worstBurstFlatness(), p.burstFlatnessLowLimit(band),
                    p.burstFlatnessHighLimit(band), p.burstFlatnessUnits(),
                    p.getBurstFlatnessPassFailString(p.worstBurstFlatness(), band)});
}

// Takes the base class so that GMSK and EPSK power share one path. The limits are asked for
// without a band, unlike those of the other measurements.
void addPower(std::vector<ResultRow>& rows, const char* source, const char* test, const clsBurstPower* p)
{
    if (p == nullptr) {
        // With no object to ask, the limits and the unit are written out here. The row is still
        // added, so a selected test that could not run counts as a failure instead of vanishing
        // from the results.
        rows.push_back({source, test, kNoReading, -1, 1, "dB", "Fail"});
        return;
    }
    rows.push_back({source, test, p->maxPowerErr(), p->powerErrLowLimit(), p->powerErrHighLimit(), p->powerErrUnits(),
                    p->getPowerErrPassFailString(p->maxPowerErr())});
}

void addModAcc(std::vector<ResultRow>& rows, const clsModAcc& m, int band)
{
    rows.push_back({"1", "EPSK Frequency Error", m.worstEpskFreqError(), m.epskFreqErrorLowLimit(band),
                    m.epskFreqErrorHighLimit(band), m.epskFreqErrorUnits(),
                    m.getEpskFreqErrorPassFailString(m.worstEpskFreqError(), band)});
    rows.push_back({"1", "EPSK RMS EVM", m.worstRmsEvm(), m.rmsEvmLowLimit(band), m.rmsEvmHighLimit(band),
                    m.rmsEvmUnits(), m.getRmsEvmPassFailString(m.worstRmsEvm(), band)});
    // Only a low limit is asked for here, so the high limit is passed as no reading.
    rows.push_back({"1", "EPSK Origin Offset", m.worstOriginOffset(), m.originOffsetLowLimit(band), kNoReading,
                    m.originOffsetUnits(), m.getOriginOffsetPassFailString(m.worstOriginOffset(), band)});
}

// The order of these tests is the order of the rows in the grid. With all eight selected there are
// 14 rows: three for each frequency and phase test, three for modulation accuracy and one for each
// of the other five.
std::vector<ResultRow> bandRows(int band, const TestSelection& s, const RunMeasurements& m)
{
    std::vector<ResultRow> rows;
    if (s.test(kSource1GmskPfer))
        addPfer(rows, "1", m.pfer1, band);
    if (s.test(kSource1GmskPvt))
        addPvt(rows, "1", m.pvt1, band);
    if (s.test(kSource1GmskPower))
        addPower(rows, "1", "GMSK Power", m.gmsk1.get());
    if (s.test(kSource1EpskPower))
        addPower(rows, "1", "EPSK Power", m.epsk1.get());
    if (s.test(kSource1EpskModAcc))
        addModAcc(rows, m.modAcc, band);
    if (s.test(kSource2GmskPfer))
        addPfer(rows, "2", m.pfer2, band);
    if (s.test(kSource2GmskPvt))
        addPvt(rows, "2", m.pvt2, band);
    if (s.test(kSource2GmskPower))
        addPower(rows, "2", "GMSK Power", m.gmsk2.get());
    return rows;
}

}  // namespace

int ShowBandResults(ResultsGrid& grid, int band, const TestSelection& selection, const RunMeasurements& m,
                    const std::string& decimalSeparator, std::vector<results::RunPoint>* recorded)
{
    // An index outside the table throws here, before a row is added; a negative one becomes a huge
    // unsigned value and throws too.
    const Band& b = kBands.at(static_cast<std::size_t>(band));
    // NaN becomes an empty optional, so the record holds a missing value or limit as absent.
    const auto measured = [](double value) { return std::isnan(value) ? std::nullopt : std::optional<double>(value); };
    int failures = 0;
    for (const ResultRow& row : bandRows(band, selection, m)) {
        if (recorded != nullptr) {
            const std::optional<double> value = measured(row.value);
            // The frequency text is divided by a million, so 1900000000 is recorded as 1900; text
            // that does not parse gives 0. The reading is recorded as a number, untouched by the
            // decimal separator used for the grid.
            recorded->push_back({std::string(b.option) + ", source " + row.source, row.test,
                                 platform::parseDecimal(b.frequency).value_or(0) / 1e6, {}, value, {},
                                 measured(row.low), measured(row.high), row.unit, row.result == "Pass" ? "PASS" : "FAIL",
                                 false, value ? std::vector<double>{*value} : std::vector<double>{}});
        }
        grid.appendRow({{kBands.at(static_cast<std::size_t>(band)).frequency},
                        {row.source},
                        {row.test},
                        GridNumber(row.value, decimalSeparator),
                        GridNumber(row.low, decimalSeparator),
                        GridNumber(row.high, decimalSeparator),
                        {row.unit},
                        {row.result}});
        // Counts rows, not tests: a frequency and phase test with two bad rows adds 2.
        if (row.result != "Pass")
            ++failures;
    }
    return failures;
}

}  // namespace burstwise
