/*
 * Compares the receiver's reading of a CW tone with the power measured by the test set, and with
 * the receiver's own noise. RunDemodPAcc makes the settings common to all rows, with modulation
 * off and both power measurements in single runs. RunSetup first measures the tone's power with
 * the receiver tuned to it, then retunes to the channel for the converter's tone and noise
 * readings. It reports a gain error and a signal-to-noise ratio per row, and leaves the source
 * off.
 */
#include "option003/demod_power_accuracy.h"

#include "option003/loopback_point.h"
#include "option003/readings.h"
#include "platform/text.h"

#include <cmath>

namespace option003 {
namespace {

// Below this source level the detector's range ends and the channel power measures the tone.
constexpr double kLowestDetectorSourceDbm = -30;
// From this source level on the detector takes its wide-range mode.
constexpr double kWideRangeSourceDbm = -15;
constexpr std::int64_t kPowerAccuracySettleMs = 100;
// The converter's noise filter at its intermediate frequency, and the tone's filter 20 kHz above.
constexpr const char* kNoiseReading = "pl13:link:hwi:func? 1, 4, 11, 4000000, 4000000, 0";
constexpr const char* kPowerAccuracyToneReading = "pl13:link:hwi:func? 1, 2, 9, 4020000, 4020000, 0";

}  // namespace

void clsOpt003DemodPAcc::RunDemodPAcc()
{
    Opt003Context& c = context_;
    c.ts("*rst");
    c.tsQuery("*opc?");
    for (const char* command :
         {"pl13:stat:rfs2:lev:rf off", "call:cell:oper:mode d2kt", "call:cont:down:freq:auto off",
          "rfan:cont:meas:freq:auto off", "rfan:cont:upl:freq:auto off", "rfan:cont:pow:auto off",
          "call:cell:rcon f3r3", "pl13:latc:rfint:path:source1 1", "pl13:latc:rfint:loopback 1",
          "pl13:stat:rfs1:digm:iqm off", "set:dap:cont 0", "set:dap:tim:stat 0", "set:dap:tim:time 1",
          "set:dap:coun:stat 1", "set:dap:coun:numb 10", "pl13:stat:ddc:cal:form cw",
          "pl13:stat:meas:cpow:cal:gfor off", "set:cpow:msp fast", "set:cpow:cont 0", "set:cpow:tim:stat 0",
          "set:cpow:tim:time 1", "set:cpow:coun:stat 1", "set:cpow:coun:numb 10"})
        c.ts(command);
    clsDemodPAccSetup setup(c);
    RunTableRows(c, TestTableId::DemodPowerAccuracy, [&setup](const std::vector<std::string>& f) {
        setup.RunSetup(f[0], f[1], f[2], f[3], f[4]);
        return true;
    });
}

void clsDemodPAccSetup::RunSetup(const std::string& pFreq, const std::string& pExpPower, const std::string& pGELL,
                                 const std::string& pGEUL, const std::string& pSNRLL)
{
    Opt003Context& c = context_;
    const std::string& freq = pFreq;
    const std::string& expected = pExpPower;
    const double expectedDbm = platform::parseDecimal(expected).value_or(0.0);
    // Receiver and source are tuned to the same offset frequency for the power measurement. The
    // ".02" is appended as text, so the table must give whole megahertz.
    c.ts("rfan:man:upl:freq " + freq + ".02 mhz");
    c.ts("rfan:man:meas:freq " + freq + ".02 mhz");
    c.ts("rfan:man:pow:dig2000 " + expected);
    c.ts("call:rfg:freq " + freq + ".02 mhz");
    const LoopbackSourceLevel level = SourceLevelFor(expectedDbm, FactorAtPoint(pathLoss_, freq));
    c.ts("call:pow:ampl " + LevelText(level.dbm) + " dbm");
    // Needed at every point, because the one before ended with the source off for its noise
    // reading.
    c.ts("pl13:stat:rfs1:lev:rf on");
    c.clock.waitMs(kPowerAccuracySettleMs);
    // The choice of instrument depends on the level the source was set to, not on the power
    // expected at the analyzer.
    const std::optional<double> power = measurePower(level.dbm);

    // The converter's read-outs are taken at the channel itself.
    c.ts("rfan:man:upl:freq " + freq + " mhz");
    // The source stays 20 kHz higher, so the tone falls into the tone filter and leaves the centre
    // free for the noise filter.
    c.ts("rfan:man:meas:freq " + freq + " mhz");
    const std::string table = c.tsQuery("pl13:stat:ddc:cal:tpt?");
    const std::optional<double> reference = ReplyField(table, 2);
    const std::optional<double> corrected = ReplyField(table, 10);
    c.tsQuery(kNoiseReading);
    c.ts("pl13:stat:rfs1:lev:rf on");
    const std::optional<float> tone = AverageOfTenReadings(c, kPowerAccuracyToneReading);
    c.ts("pl13:stat:rfs1:lev:rf off");
    // Taken with the source off but the receiver unchanged, so that the ratio to the tone compares
    // like with like.
    const std::optional<float> noise = AverageOfTenReadings(c, kNoiseReading);

    // The averages are linear powers, and a logarithm of zero or less would give no usable figure.
    const bool toneRead = tone && *tone > 0;
    std::optional<double> gainError;
    // The tone in dB less the measured power, referred to the expected power in whole dBm and
    // corrected by the calibration table. A tone of 1000 is 30 dB; with a power of -20.1, an
    // expected -20 and a table difference of -30 the error is 30 + 20.1 - 20 - 30 = 0.1 dB. An
    // expected power of -12.5 counts as -12.
    if (toneRead && power && reference && corrected)
        gainError = 10.0 * std::log10(*tone) - *power + RoundHalfEven(expectedDbm) + (*corrected - *reference);
    std::optional<double> snr;
    // A ratio of powers, so 1000 to 1 gives 30 dB. It needs neither the measured power nor the
    // table, and can be reported when the gain error cannot.
    if (toneRead && noise && *noise > 0)
        snr = 10.0 * std::log10(*tone / *noise);
    const std::string point = pFreq + " MHz, " + pExpPower + " dBm";
    c.addMeasurement("Gain Error, " + point, gainError, 3, pGELL, pGEUL, "dB", level.noCanDo);
    // The blanks pad the label to the twelve characters of "Gain Error, ", so the points line up
    // in the report. There is no upper limit.
    c.addMeasurement("SNR,        " + point, snr, 1, pSNRLL, "", "dB", level.noCanDo);
}

std::optional<double> clsDemodPAccSetup::measurePower(float sourceDbm)
{
    Opt003Context& c = context_;
    // A source at exactly -30 dBm still uses the detector; -30.5 uses the channel power.
    if (sourceDbm < kLowestDetectorSourceDbm) {
        c.ts("init:cpow");
        return ReplyField(c.tsQuery("fetc:cpow?"), 2);
    }
    // Set before every detector reading, since the previous point may have needed the other mode:
    // -15 dBm takes 550, -15.1 takes 104.
    c.ts(sourceDbm >= kWideRangeSourceDbm ? "set:dap:spec 550" : "set:dap:spec 104");
    c.ts("init:dap");
    return ReplyField(c.tsQuery("fetc:dap?"), 2);
}

}  // namespace option003
