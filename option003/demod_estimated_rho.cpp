/*
 * Measures the receiver's estimate of rho at each row of a table, with RF source 1 looped back
 * into the analyzer. RunDemodEstRho resets the test set, builds up a pilot-only cell signal,
 * starts the demodulation and switches the loopback in. It then hands each row to RunSetup, which
 * tunes the receiver and source, waits and reports one reading. The rows rely on that preparation
 * and do not repeat it.
 */
#include "option003/demod_estimated_rho.h"

#include "option003/loopback_point.h"
#include "option003/readings.h"
#include "platform/text.h"

namespace option003 {
namespace {

constexpr std::int64_t kRhoSettleMs = 100;
constexpr const char* kRhoReading = "pl13:link:hwi:func? 2, 8192, 0, 0, 0, 0";

// The cell set up step by step, each step given the time the test set needs to carry it out.
struct TimedStep {
    const char* command;
    std::int64_t waitMs;
};
// The steps run in this order and their waits add up to 33 seconds. The other channels are
// switched off before the pilot is set to 0 dB and switched on.
constexpr TimedStep kCellSetup[] = {
    {"pl13:meas:acc all", 3000},
    {"call:cell:pnof 0", 3000},
    {"call:cell:oper:mode cw", 5000},
    {"call:cell:oper:mode d2kt", 5000},
    {"call:sync:stat 0", 1000},
    {"call:pag:stat 0", 1000},
    {"call:qpch:stat 0", 1000},
    {"call:fch:stat 0", 1000},
    {"call:sch:stat 0", 1000},
    {"call:pil:lev 0 db", 3000},
    {"call:pil:stat 1", 3000},
    {"call:pow:stat 1", 1000},
    {"pl13:stat:call:cell:mod:type is2k_rev", 5000},
};
// The first estimate only starts the receiver's demodulation; its answer is not used.
constexpr std::int64_t kFirstEstimateWaitMs = 1000;

}  // namespace

void clsOpt003DemodEstRho::RunDemodEstRho()
{
    Opt003Context& c = context_;
    c.ts("*rst");
    c.tsQuery("*opc?");
    for (const TimedStep& step : kCellSetup) {
        c.ts(step.command);
        c.clock.waitMs(step.waitMs);
    }
    c.tsQuery(kRhoReading);
    c.clock.waitMs(kFirstEstimateWaitMs);
    c.ts("pl13:stat:rfio:rfs:dest s1_loopback");
    c.ts("pl13:stat:rfs1:lev:rf on");
    // One object serves all the rows, so its path loss object is constructed once.
    clsDemodEstRhoSetup setup(c);
    RunTableRows(c, TestTableId::DemodEstimatedRho, [&setup](const std::vector<std::string>& f) {
        setup.RunSetup(f[0], f[1], f[2], f[3], f[4]);
        return true;
    });
    // The rows need the loopback, so the source goes back to its output only after the last one.
    c.ts("pl13:stat:rfio:rfs:dest s1_srcout");
}

void clsDemodEstRhoSetup::RunSetup(const std::string& pFreq, const std::string& pAmp, const std::string& pExpPower,
                                   const std::string& pRhoLL, const std::string& pRhoUL)
{
    Opt003Context& c = context_;
    const std::string& freq = pFreq;
    const std::string& expected = pExpPower;
    // The level to set is worked out from the wanted loopback power and the path factor at this
    // frequency, so it differs from the table's figure. An amplitude that is not a number counts
    // as 0.
    const LoopbackSourceLevel level =
        SourceLevelFor(platform::parseDecimal(pAmp).value_or(0.0), FactorAtPoint(pathLoss_, freq));
    // Automatic control is switched off before each manual value, so that the receiver stays at
    // the table's frequency and power.
    c.ts("rfan:cont:meas:freq:auto 0");
    c.ts("rfan:man:meas:freq " + freq + " mhz");
    c.ts("rfan:cont:upl:freq:auto 0");
    c.ts("rfan:man:upl:freq " + freq + " mhz");
    c.ts("rfan:cont:pow:auto 0");
    c.ts("rfan:man:pow:dig2000 " + expected + " dbm");
    // The source takes its frequency in Hz, as a whole number.
    const double hertz = RoundHalfEven(platform::parseDecimal(freq).value_or(0.0) * 1e6);
    // Rounding removes the binary fraction that the multiplication can leave: 836.52 MHz goes out
    // as 836520000.
    c.ts("pl13:stat:rfs1:freq " + platform::formatFixed(hertz, 0));
    c.ts("pl13:stat:rfs1:lev:norm:ampl " + LevelText(level.dbm));
    c.clock.waitMs(kRhoSettleMs);
    const std::optional<double> rho = ReplyField(c.tsQuery(kRhoReading), 3);
    c.addMeasurement("Est Rho, " + pFreq + " MHz, ExPw " + c.withDecimalSeparator(pExpPower) + " dBm, " + pAmp + " dBm",
                     rho, 4, pRhoLL, pRhoUL, "", level.noCanDo);
}

}  // namespace option003
