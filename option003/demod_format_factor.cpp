/*
 * Finds how much the converter's reading changes between an unmodulated tone and the modulated
 * cell signal, beyond the nominal difference. For each table row RunSetup takes the same three
 * figures twice, once per signal: the detector's power, the calibration table's gain and the
 * converter's level. Detector readings are made with the analyzer at the row's amplitude,
 * converter readings at its expected power. tableGain makes that switch as a side effect, so the
 * order of the calls matters.
 */
#include "option003/demod_format_factor.h"

#include "option003/loopback_point.h"
#include "option003/readings.h"
#include "platform/text.h"

namespace option003 {
namespace {

constexpr std::int64_t kFormatFactorSettleMs = 100;
// What the converter's channel filter reads of a modulated signal below a tone of the same power.
constexpr float kNominalFormatFactorDb = 0.09f;
// The tone's filter lies 20 kHz above the channel's, 4020000 against 4000000, matching the offset
// the source is given for the tone.
constexpr const char* kFormatFactorToneReading = "pl13:link:hwi:func? 1, 4, 9, 4020000, 4020000, 0";
constexpr const char* kChannelReading = "pl13:link:hwi:func? 1, 4, 15, 4000000, 4000000, 0";

}  // namespace

void clsOpt003DemodFFact::RunDemodFFact()
{
    Opt003Context& c = context_;
    c.ts("*rst");
    c.tsQuery("*opc?");
    for (const char* command :
         {"pl13:stat:rfs2:lev:rf off", "call:cell:oper:mode d2kt", "call:cont:down:freq:auto off", "call:sch:stat off",
          "call:sync:stat off", "call:pag:stat off", "call:fch:stat off", "call:pil:stat on", "call:pil:lev 0 db",
          "pl13:stat:call:cell:mod:type is95_rev", "rfan:cont:meas:freq:auto off", "rfan:cont:upl:freq:auto off",
          "rfan:cont:pow:auto off", "pl13:latc:rfint:path:source1 1", "pl13:latc:rfint:loopback 1", "set:dap:cont 0",
          "set:dap:tim:stat 1", "set:dap:tim:time 5", "set:dap:coun:stat 1", "set:dap:coun:numb 10",
          "set:dap:spec 550"})
        c.ts(command);
    // Kept for all the rows, together with its path loss object.
    clsDemodFFactSetup setup(c);
    RunTableRows(c, TestTableId::DemodFormatFactor, [&setup](const std::vector<std::string>& f) {
        setup.RunSetup(f[0], f[1], f[2], f[3], f[4]);
        return true;
    });
    c.ts("pl13:stat:rfio:rfs:dest s1_srcout");
}

void clsDemodFFactSetup::RunSetup(const std::string& pFreq, const std::string& pExpPower, const std::string& pAmp,
                                  const std::string& pLL, const std::string& pUL)
{
    Opt003Context& c = context_;
    const std::string& freq = pFreq;
    const std::string& expected = pExpPower;
    const std::string& amplitude = pAmp;
    c.ts("rfan:man:pow:dig2000 " + amplitude + " dbm");
    const LoopbackSourceLevel level =
        SourceLevelFor(platform::parseDecimal(amplitude).value_or(0.0), FactorAtPoint(pathLoss_, freq));
    c.ts("call:pow:ampl " + LevelText(level.dbm) + " dbm");

    // The source unmodulated, 20 kHz above the channel.
    c.ts("rfan:man:upl:freq " + freq + ".02 mhz");
    // The offset is appended as text, so the table's frequencies must be whole megahertz: "836"
    // becomes "836.02".
    c.ts("rfan:man:meas:freq " + freq + ".02 mhz");
    c.ts("pl13:stat:rfs1:digm:iqm off");
    c.ts("call:rfg:freq " + freq + ".02 mhz");
    c.ts("pl13:stat:ddc:cal:format cw");
    c.clock.waitMs(kFormatFactorSettleMs);
    // Continuous measuring was switched off in RunDemodFFact, so each detector reading needs its
    // own start before it is fetched.
    c.ts("init:dap");
    const std::optional<double> tonePower = ReplyField(c.tsQuery("fetch:dap?"), 2);
    // Only the receiver moves back to the channel. The source stays where it is, so the tone now
    // arrives 20 kHz above the centre, where the tone filter reads it.
    c.ts("rfan:man:upl:freq " + freq + " mhz");
    c.ts("rfan:man:meas:freq " + freq + " mhz");
    // This call also sets the analyzer to the expected power, and the ten readings that follow are
    // taken at that setting.
    const std::optional<double> toneTable = tableGain(expected);
    const std::optional<double> toneLevel = LevelOfTenReadings(c, kFormatFactorToneReading);

    // The cell signal, modulated, on the channel.
    c.ts("rfan:man:pow:dig2000 " + amplitude + " dbm");
    // The analyzer has just been put back to the row's amplitude, because tableGain left it at the
    // expected power and the detector must read both signals at the same setting.
    c.ts("pl13:stat:rfs1:digm:iqm on");
    c.ts("call:rfg:freq " + freq + " mhz");
    c.ts("pl13:stat:ddc:cal:form on");
    c.ts("init:dap");
    const std::optional<double> channelPower = ReplyField(c.tsQuery("fetch:dap?"), 2);
    // Asked again and not reused from the tone, since the calibration format has been changed in
    // between; it also restores the expected power for the channel readings.
    const std::optional<double> channelTable = tableGain(expected);
    const std::optional<double> channelLevel = LevelOfTenReadings(c, kChannelReading);

    std::optional<double> factor;
    // One missing figure leaves the factor empty, and the point is still reported.
    if (tonePower && toneTable && toneLevel && channelPower && channelTable && channelLevel) {
        const auto single = [](const std::optional<double>& value) { return static_cast<float>(*value); };
        // Each level is reduced by its table gain and its detector power, then the tone's result
        // is taken from the channel's and the nominal 0.09 dB is added. With gains of 2 and
        // detector powers of -10 on both sides, a tone level of 50.00 and a channel level of 49.91
        // give 0.00. The sum is made in single precision.
        factor = single(channelLevel) - single(channelTable) - single(toneLevel) + single(toneTable) -
                 single(channelPower) + kNominalFormatFactorDb + single(tonePower);
    }
    c.addMeasurement("Demod Format Factor, " + pFreq + " MHz, " + pExpPower + " dBm", factor, 3, pLL, pUL, "dB",
                     level.noCanDo);
}

// The analyzer is left at the expected power when this returns, even when a field could not be
// read.
std::optional<double> clsDemodFFactSetup::tableGain(const std::string& expected)
{
    Opt003Context& c = context_;
    c.ts("rfan:man:pow:dig2000 " + expected + " dbm");
    const std::string table = c.tsQuery("pl13:stat:ddc:cal:tpt?");
    const std::optional<double> reference = ReplyField(table, 2);
    const std::optional<double> corrected = ReplyField(table, 10);
    if (!reference || !corrected)
        return std::nullopt;
    return *reference - *corrected;
}

}  // namespace option003
