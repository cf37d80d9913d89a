/*
 * Checks the digital average power detector against an external power meter by comparing the
 * change each sees when the IQ modulator is switched on. One procedure serves the fast and the
 * slow detector, with their differences held in a DetectorVariant. Run resets both instruments and
 * makes the common settings, and RunSetup tunes each table row and reports its error. measureStep
 * first routes the source to the meter, then through the loopback to the detector. Comparing steps
 * instead of absolute powers cancels the fixed offsets of the two paths.
 */
#include "option003/detector_power.h"

#include "option003/loopback_point.h"
#include "option003/readings.h"
#include "platform/text.h"

#include <cmath>

namespace option003 {

// The tests keep references to these two objects, which therefore have to outlive them, as
// namespace-scope constants do. The header's extern declarations make them visible to other
// sources.
const DetectorVariant kFastDetector{TestTableId::FastDetectorPower, "call:cell:rcon f1r1", false, 1000,
                                    "Fast Det Power, "};
const DetectorVariant kSlowDetector{TestTableId::SlowDetectorPower, "call:cell:rcon f3r3", true, 100,
                                    "Slow Det Power, "};

namespace {

// Above this wanted power the port's attenuator section B is put in for the meter's readings.
constexpr double kSectionBAboveDbm = -9;

}  // namespace

void DetectorPowerTest::Run()
{
    Opt003Context& c = context_;
    c.pm("*rst");
    c.pm("conf def, 4");
    c.ts("*rst");
    c.tsQuery("*opc?");
    c.ts("pl13:stat:rfs2:lev:rf off");
    c.ts("call:oper:mode d2kt");
    c.ts(variant_.cellConfiguration);
    for (const char* command :
         {"rfan:cont:meas:freq:auto off", "rfan:cont:upl:freq:auto off", "rfan:cont:pow:auto off",
          "call:cont:down:freq:auto off", "call:sch:stat off", "call:sync:stat off", "call:pag:stat off",
          "call:fch:stat off", "call:pil:lev 0", "pl13:stat:call:cell:mod:type is95_rev", "set:dap:cont 0",
          "set:dap:tim:stat 0", "set:dap:tim:time 1", "set:dap:coun:state 1", "set:dap:coun:numb 10"})
        c.ts(command);
    // The slow detector keeps this setting for the whole run, while the fast one changes its
    // setting twice within each point.
    if (variant_.slowDetector)
        c.ts("set:dap:spec 550");
    DetectorPowerSetup setup(c, variant_);
    RunTableRows(c, variant_.table, [&setup](const std::vector<std::string>& f) {
        setup.RunSetup(f[0], f[1], f[2], f[3]);
        return true;
    });
    c.ts("pl13:stat:rfio:rfs:dest s1_srcout");
}

void DetectorPowerSetup::RunSetup(const std::string& pFreq, const std::string& pExpPower, const std::string& pLL,
                                  const std::string& pUL)
{
    Opt003Context& c = context_;
    const std::string& freq = pFreq;
    const std::string& expected = pExpPower;
    const double expectedDbm = platform::parseDecimal(expected).value_or(0.0);
    c.ts("rfan:man:upl:freq " + freq + " mhz");
    c.ts("rfan:man:meas:freq " + freq + " mhz");
    c.ts("rfan:man:pow:dig2000 " + expected + " dbm");
    c.ts("call:rfg:freq " + freq + " mhz");
    const LoopbackSourceLevel level = SourceLevelFor(expectedDbm, FactorAtPoint(pathLoss_, freq));

    const std::optional<double> error = measureStep(freq, expectedDbm, level.dbm);
    // Only the fast test's label has its decimal separator adapted; the slow test shows the
    // table's text as it stands.
    const std::string shownPower = variant_.slowDetector ? pExpPower : c.withDecimalSeparator(pExpPower);
    c.addMeasurement(variant_.namePrefix + pFreq + " MHz, " + shownPower + " dBm", error, 4, pLL, pUL, "dB",
                     level.noCanDo, platform::parseDecimal(pFreq));
}

std::optional<double> DetectorPowerSetup::measureStep(const std::string& freq, double expectedDbm, float level)
{
    Opt003Context& c = context_;
    // Strictly above, so a wanted power of exactly -9 dBm goes without the attenuator.
    const bool sectionB = expectedDbm > kSectionBAboveDbm;
    c.ts("call:pow:ampl " + LevelText(level) + " dbm");
    // The previous point left both switches at 1 for the detector, so the path to the meter must
    // be set again.
    c.ts("pl13:latc:rfint:path:source1 0");
    c.ts("pl13:latc:rfint:loopback 0");
    // Both meter readings pass through the same attenuation, so it cancels in their difference.
    if (sectionB)
        c.ts("pl13:latc:atten1:sec_b 5");
    c.ts("pl13:stat:rfs1:digm:iqm off");
    c.clock.waitMs(variant_.settleMs);
    c.pm("freq " + freq + " mhz");
    c.pm("init");
    // p and w are the meter's readings without and with the modulator, d1 and d2 the detector's in
    // the same order.
    const std::optional<double> p = MeterPower(c.pmQuery("fetc?"));
    c.ts("pl13:stat:rfs1:digm:iqm on");
    c.pm("init");
    const std::optional<double> w = MeterPower(c.pmQuery("fetc?"));

    c.ts("pl13:latc:rfint:path:source1 1");
    c.ts("pl13:latc:rfint:loopback 1");
    // At later points the fast detector still has the 105 of the last D2 reading, so this has to
    // be sent each time.
    if (!variant_.slowDetector)
        c.ts("set:dap:spec 104");
    // Taken out again before the detector reads, and so that the next point starts without it.
    if (sectionB)
        c.ts("pl13:latc:atten1:sec_b 0");
    c.ts("pl13:stat:rfs1:digm:iqm off");
    c.ts("init:dap");
    const std::optional<double> d1 = DapPower(c.tsQuery("fetch:dap?"));
    c.ts("pl13:stat:rfs1:digm:iqm on");
    if (!variant_.slowDetector)
        c.ts("set:dap:spec 105");
    c.ts("init:dap");
    const std::optional<double> d2 = DapPower(c.tsQuery("fetch:dap?"));
    // All four readings are made before this test, so a failed one does not leave the switches or
    // the attenuator halfway.
    if (!p || !w || !d1 || !d2)
        return std::nullopt;
    // With the meter going from -10.00 to -10.30 and the detector from -10.10 to -10.35, the steps
    // are -0.30 and -0.25, and the error is 0.05 dB. The detector's constant 0.10 does not count.
    return (*d2 - *d1) - (*w - *p);
}

}  // namespace option003
