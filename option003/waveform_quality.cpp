/*
 * Measures the CDMA 2000 waveform quality of the cell signal looped back to the analyzer, one
 * table row at a time. RunLBWQU resets the test set, turns the analyzer's automatic frequency and
 * power settings off and configures the measurement, then hands each row to
 * clsLBWQUSetup::RunSetup. That tunes source and analyzer, starts one measurement and adds five
 * judged results. A row sets only frequencies and levels, so it relies on everything RunLBWQU has
 * sent before it.
 */
#include "option003/waveform_quality.h"

#include "option003/loopback_point.h"
#include "option003/readings.h"
#include "platform/text.h"

namespace option003 {
namespace {

constexpr std::int64_t kMeasurementStartMs = 1000;
constexpr std::int64_t kCdmaQualitySettleMs = 200;
// The cell's level at the source; the analyzer expects it through the loopback.
constexpr float kCellDbm = -15;

// The results of "fetch:wqu?" a point reports: its label (all as wide, so the frequencies line
// up), the reply field, the decimals shown and the unit.
struct QualityResult {
    const char* label;
    std::size_t field;
    int decimals;
    const char* unit;
};
// The order is shared with the limits array in RunSetup, read by the same index: the third entry,
// reply field 5, is judged against pFeedthruLL and pFeedthruUL.
constexpr QualityResult kResults[] = {
    {"Rho,             ", 2, 4, ""},
    {"Frequency Error, ", 3, 3, "Hz"},
    {"Feedthru,        ", 5, 1, "dB"},
    {"Magnitude Error, ", 7, 3, "%"},
    {"EVM,             ", 8, 3, "%"},
};

}  // namespace

void clsOpt003LBWQU::RunLBWQU()
{
    Opt003Context& c = context_;
    c.ts("*rst");
    // Waiting for this reply holds the run until the reset is complete, so the commands below are
    // not overtaken by it.
    c.tsQuery("*opc?");
    for (const char* command :
         {"pl13:stat:rfs2:lev:rf off", "pl13:latc:rfint:path:source1 1", "pl13:latc:rfint:loopback 1",
          "call:cell:oper:mode d2kt", "rfan:cont:meas:freq:auto off", "rfan:cont:upl:freq:auto off",
          "rfan:cont:pow:auto off", "call:cont:down:freq:auto off", "call:cell:pnof 0", "call:sch:stat off",
          "call:sync:stat off", "call:pag:stat off", "call:qpch:stat off", "call:pil:lev -3.09 db",
          "call:fch:lev -3.31 db", "call:fch:stat on", "call:pil:stat on", "pl13:stat:call:cell:mod:type is2k_rev",
          "set:wqu:spec 999", "set:wqu:cont 0", "set:wqu:tim:stat 1", "set:wqu:tim:time 2", "set:wqu:coun:stat 1",
          "set:wqu:coun:numb 10", "init:wqu"})
        c.ts(command);
    c.clock.waitMs(kMeasurementStartMs);
    for (const char* command : {"abort:wqu", "pl13:stat:meas:wqu:trig ms80", "call:cell:rcon f3r3"})
        c.ts(command);
    c.clock.waitMs(kMeasurementStartMs);
    clsLBWQUSetup setup(c);
    // Columns go by position: the frequency, then a lower and an upper limit for each of the five
    // results. A row must hold at least eleven fields, as they are indexed directly.
    RunTableRows(c, TestTableId::WaveformQuality, [&setup](const std::vector<std::string>& f) {
        setup.RunSetup(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10]);
        return true;
    });
    c.ts("pl13:stat:rfio:rfs:dest s1_srcout");
}

void clsLBWQUSetup::RunSetup(const std::string& pFreq, const std::string& pRhoLL, const std::string& pRhoUL,
                             const std::string& pFreqErrLL, const std::string& pFreqErrUL,
                             const std::string& pFeedthruLL, const std::string& pFeedthruUL,
                             const std::string& pMagErrLL, const std::string& pMagErrUL, const std::string& pEVMLL,
                             const std::string& pEVMUL)
{
    Opt003Context& c = context_;
    const std::string& freq = pFreq;
    c.ts("call:rfg:freq " + freq + " mhz");
    c.ts("call:pow:ampl " + LevelText(kCellDbm) + " dbm");
    c.ts("rfan:man:upl:freq " + freq + " mhz");
    c.ts("rfan:man:meas:freq " + freq + " mhz");
    // The path-loss factor is added to the source level, so a negative factor lowers what the
    // analyzer expects: -2.5 with the cell at -15 gives -17.5 dBm.
    c.ts("rfan:man:pow:dig2000 " + LevelText(FactorAtPoint(pathLoss_, freq) + kCellDbm) + " dbm");
    c.clock.waitMs(kCdmaQualitySettleMs);
    c.ts("init:wqu");
    // One reply carries all five results, so they belong to the same measurement.
    const std::string reply = c.tsQuery("fetch:wqu?");
    const std::string limits[][2] = {
        {pRhoLL, pRhoUL}, {pFreqErrLL, pFreqErrUL}, {pFeedthruLL, pFeedthruUL}, {pMagErrLL, pMagErrUL}, {pEVMLL, pEVMUL}};
    for (std::size_t i = 0; i < std::size(kResults); ++i) {
        const QualityResult& r = kResults[i];
        c.addMeasurement(r.label + pFreq + " MHz", ReplyField(reply, r.field), r.decimals, limits[i][0], limits[i][1],
                         r.unit, false);
    }
}

}  // namespace option003
