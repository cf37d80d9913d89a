/*
 * Checks the loopback source level by reading the same computed power twice at each table point,
 * first as a CW signal and then as the cell signal, and reporting the second reading less the
 * first in dB. RunLBLA configures the test set, reads both level factors once and gives them to
 * one clsLBLASetup, which serves all rows of the table. For each row RunSetup turns levels and
 * factors into a total power, sets up both signals in turn and reads each through readPower.
 */
#include "option003/loopback_level.h"

#include "option003/loopback_point.h"
#include "option003/readings.h"
#include "platform/text.h"

#include <cmath>

namespace option003 {
namespace {

// A point whose analyzer level, rounded, lies below this is flagged: the detector reads it
// beyond its best range.
constexpr double kLowestGoodAnalyzerDbm = -10;
// The cell generator's level while the other signal is measured: as low as it goes.
constexpr const char* kCellOff = "call:pow:ampl:dig2000 -99.3125 dbm";

std::optional<double> positiveFactor(const std::string& text)
{
    // Zero and negative factors are turned away here, which keeps the sum that TotalSourcePower
    // passes to log10 above zero.
    const std::optional<double> factor = platform::parseMeasurement(text);
    return factor && *factor > 0 ? factor : std::nullopt;
}

}  // namespace

void clsOpt003LBLA::RunLBLA()
{
    Opt003Context& c = context_;
    c.ts("*rst");
    c.tsQuery("*opc?");
    for (const char* command :
         {"pl13:meas:acc all", "pl13:stat:rfs2:lev:rf off", "pl13:latc:rfint:path:source1 1", "pl13:latc:rfint:loopback 1",
          "call:cell:oper:mode d2kt", "rfan:cont:meas:freq:auto off", "rfan:cont:upl:freq:auto off",
          "rfan:cont:pow:auto off", "call:cont:down:freq:auto off", "call:sch:stat off", "call:sync:stat on",
          "call:sync:lev -16 db", "call:pag:stat on", "call:pag:lev -12 db", "call:qpch:stat off", "call:fch:stat on",
          "call:fch:lev -15.6 db", "call:pil:stat on", "call:pil:lev -7 db", "call:cell:rcon f3r3", "set:dap:cont 0",
          "set:dap:tim:stat 0", "set:dap:tim:time 1", "set:dap:coun:stat 1", "set:dap:coun:numb 10",
          "set:dap:spec 550"})
        c.ts(command);
    // The factors must be set before the rows run, since RunSetup computes with whatever strings
    // the object holds; an unusable cell factor leaves every point without a reading.
    clsLBLASetup setup(c);
    setup.setCellLevFac(c.tsQuery("pl13:cal:data? 'lss_digital_level_factors',0,0"));
    setup.setAWGNLevFac(c.tsQuery("pl13:cal:data? 'lss_digital_level_factors',0,1"));
    RunTableRows(c, TestTableId::LoopbackLevel, [&setup](const std::vector<std::string>& f) {
        setup.RunSetup(f[0], f[1], f[2], f[3], f[4], f[5]);
        return true;
    });
    c.ts("pl13:stat:rfio:rfs:dest s1_srcout");
}

std::optional<double> clsLBLASetup::TotalSourcePower(const std::string& cellFactor, const std::string& noiseFactor,
                                                     double cellDbm, std::optional<double> noiseDbm)
{
    const std::optional<double> cell = positiveFactor(cellFactor);
    if (!cell)
        return std::nullopt;
    // Powers add in milliwatts, not in dBm. With both factors 1 and both levels -20 dBm, each part
    // is 0.01 mW, the sum 0.02 mW and the result about -16.99 dBm.
    double milliwatts = *cell * std::pow(10.0, cellDbm / 10.0);
    if (noiseDbm) {
        const std::optional<double> noise = positiveFactor(noiseFactor);
        if (!noise)
            return std::nullopt;
        milliwatts += *noise * std::pow(10.0, *noiseDbm / 10.0);
    }
    return 10.0 * std::log10(milliwatts);
}

void clsLBLASetup::RunSetup(const std::string& pFreq, const std::string& pExpPower, const std::string& pAmp,
                            const std::string& pAWGNLev, const std::string& pLL, const std::string& pUL)
{
    Opt003Context& c = context_;
    const std::string& freq = pFreq;
    const std::string& amplitude = pAmp;
    const std::string& noise = pAWGNLev;
    const bool noiseOn = !platform::equalsIgnoreCase(platform::trim(noise), "off");
    const float factor = FactorAtPoint(pathLoss_, freq);
    const std::optional<double> total =
        TotalSourcePower(cellLevFac_, awgnLevFac_, platform::parseDecimal(amplitude).value_or(0.0),
                         noiseOn ? platform::parseDecimal(noise) : std::nullopt);

    std::optional<double> difference;
    bool noCanDo = false;
    if (total) {
        // Only the total is rounded, not the factor. A total of -12.4 dBm with a factor of 2 gives
        // -12 + 2 = -10, which is not below the limit, although the level itself is -10.4. A
        // flagged point is still measured.
        noCanDo = RoundHalfEven(*total) + factor < kLowestGoodAnalyzerDbm;
        const double analyzerDbm = factor + *total;

        c.ts("call:oper:mode cw");
        c.ts("rfan:cw:exp:pow " + LevelText(analyzerDbm) + " dbm");
        c.ts(kCellOff);
        c.ts("call:pow:ampl:cw " + LevelText(*total) + " dbm");
        const std::optional<float> cw = readPower(freq);

        c.ts("call:oper:mode d2kt");
        for (const char* command :
             {"rfan:cont:meas:freq:auto off", "rfan:cont:upl:freq:auto off", "rfan:cont:pow:auto off"})
            c.ts(command);
        c.ts("rfan:man:pow:dig2000 " + LevelText(analyzerDbm) + " dbm");
        c.ts("call:cont:down:freq:auto off");
        c.ts(kCellOff);
        c.ts("call:pow:ampl:dig2000 " + amplitude + " dbm");
        if (noiseOn) {
            c.ts("call:awgn:pow:ampl " + noise);
            c.ts("call:awgn:pow:stat on");
        }
        const std::optional<float> modulated = readPower(freq);
        // One missing reading leaves the difference empty, as does a total that could not be
        // computed; the point is then reported as not read and fails.
        if (cw && modulated)
            difference = *modulated - *cw;
    }
    // The noise is switched off after every point, whatever the point asked for.
    c.ts("call:awgn:pow:stat off");
    c.addMeasurement("Loopback Level Accy, " + pFreq + " MHz, " + c.withDecimalSeparator(pExpPower) + " dBm", difference,
                     3, pLL, pUL, "dB", noCanDo);
}

std::optional<float> clsLBLASetup::readPower(const std::string& freq)
{
    // Source and analyzer are tuned here, so the caller need only have set mode and levels. The
    // reading is narrowed to float, so RunSetup takes its difference in single precision.
    Opt003Context& c = context_;
    c.ts("call:rfg:freq " + freq + " mhz");
    c.ts("rfan:man:upl:freq " + freq + " mhz");
    c.ts("rfan:man:meas:freq " + freq + " mhz");
    c.ts("init:dap");
    const std::optional<double> power = ReplyField(c.tsQuery("fetc:dap?"), 2);
    if (!power)
        return std::nullopt;
    return static_cast<float>(*power);
}

}  // namespace option003
