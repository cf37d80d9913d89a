/*
 * Measures WCDMA waveform quality through the loopback at the frequencies and levels of a table.
 * RunLBWQU_WBCDMA goes on only if the test set could be switched to the WCDMA application;
 * otherwise it reports the test as not done. It then resets and configures the set, and for each
 * row RunSetup tunes source and analyzer, starts one measurement, queries three results and adds
 * them with their limits. The loop mode and RF routing are changed again after the last row.
 */
#include "option003/waveform_quality_wcdma.h"

#include "option003/loopback_point.h"
#include "platform/text.h"

namespace option003 {
namespace {

constexpr std::int64_t kSetupSettleMs = 1000;
constexpr std::int64_t kWcdmaQualitySettleMs = 200;

// The results a point reports: the query whose whole reply is the value, its label (all as
// wide, so the frequencies line up) and the unit.
struct WcdmaQualityResult {
    const char* query;
    const char* label;
    const char* unit;
};
// RunSetup uses one index for this table, the values and the limits, so a new result needs its
// limit pair at the same position there.
constexpr WcdmaQualityResult kWcdmaResults[] = {
    {"fetch:wwq:int?", "Integrity,    ", ""},
    {"fetch:wwq:ooff:aver?", "OriginOffset, ", "dB"},
    {"fetch:wwq:evm:aver?", "EVM,          ", "%"},
};
constexpr int kWcdmaDecimals = 3;

}  // namespace

void clsOpt003LBWQU_WBCDMA::RunLBWQU_WBCDMA()
{
    Opt003Context& c = context_;
    if (!c.switchApplication(kWcdmaModel)) {
        c.prompter.tell({}, "TA Switch was not successful, cannot complete this test");
        // The test did not run: the report counts it as a failed step, so no summary reads the
        // run as passed.
        c.addLine(c.resultHandler.GetNotDone("WCDMA Loopback WFQ incomplete", "Incomplete", true));
        return;
    }
    c.ts("*rst");
    c.tsQuery("*opc?");
    for (const char* command :
         {"pl13:stat:rfs2:lev:rf off", "call:oper:mode fddt", "pl13:stat:call:loop:mod rfl",
          "pl13:stat:rfio:rfs:dest s1_loopback", "call:cell:cont:down:freq:auto 0", "rfan:cont:meas:freq:auto off",
          "rfan:cont:upl:freq:auto off", "rfan:cont:pow:auto off", "set:wwq:spec 0", "set:wwq:trig:sour prot",
          "set:wwq:cont 0", "set:wwq:tim:stat 0", "set:wwq:coun:stat 1", "set:wwq:coun:numb 10"})
        c.ts(command);
    c.clock.waitMs(kSetupSettleMs);
    clsLBWQUSetup_WBCDMA setup(c);
    // Columns go by position: frequency, source level, then a lower and an upper limit for each of
    // the three results, so a row must hold at least eight fields.
    RunTableRows(c, TestTableId::WaveformQualityWcdma, [&setup](const std::vector<std::string>& f) {
        setup.RunSetup(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
        return true;
    });
    // The rows measure over the loopback routing and loop mode set above, so these commands must
    // stay after the last row.
    for (const char* command : {"pl13:stat:call:loop:mod norm", "pl13:stat:rfio:rfs:dest s1s2_rfinout", "*rst"})
        c.ts(command);
}

void clsLBWQUSetup_WBCDMA::RunSetup(const std::string& pFreq, const std::string& pAmplitude,
                                    const std::string& pIntegrityLL, const std::string& pIntegrityUL,
                                    const std::string& pOriginOffsetLL, const std::string& pOriginOffsetUL,
                                    const std::string& pEVMLL, const std::string& pEVMUL)
{
    Opt003Context& c = context_;
    const std::string& freq = pFreq;
    const std::string& amplitude = pAmplitude;
    c.ts("call:rfg:freq " + freq + " mhz");
    c.ts("call:pow:ampl " + amplitude + " dbm");
    c.ts("rfan:man:upl:freq " + freq + " mhz");
    c.ts("rfan:man:meas:freq " + freq + " mhz");
    // The level comes from the row as text and is needed as a number only here; text that does not
    // parse counts as 0. An amplitude of -20 with a factor of -1.5 makes the analyzer expect -21.5
    // dBm.
    const double analyzerDbm =
        platform::parseDecimal(amplitude).value_or(0.0) + static_cast<double>(FactorAtPoint(pathLoss_, freq));
    c.ts("rfan:man:pow:fdd " + LevelText(analyzerDbm) + " dbm");
    c.clock.waitMs(kWcdmaQualitySettleMs);
    c.ts("init:wwq");
    // Kept optional so that a result without a value reaches addMeasurement as empty, not as a
    // zero that could be judged against the limits.
    std::optional<double> values[std::size(kWcdmaResults)];
    for (std::size_t i = 0; i < std::size(kWcdmaResults); ++i)
        values[i] = platform::parseMeasurement(c.tsQuery(kWcdmaResults[i].query));
    const std::string limits[][2] = {
        {pIntegrityLL, pIntegrityUL}, {pOriginOffsetLL, pOriginOffsetUL}, {pEVMLL, pEVMUL}};
    for (std::size_t i = 0; i < std::size(kWcdmaResults); ++i) {
        // The level is part of the label, which tells apart rows that share a frequency.
        c.addMeasurement(kWcdmaResults[i].label + pFreq + " MHz, " + pAmplitude + "dBm", values[i], kWcdmaDecimals, limits[i][0],
                         limits[i][1], kWcdmaResults[i].unit, false);
    }
}

}  // namespace option003
