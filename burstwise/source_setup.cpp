/*
 * Prepares the instrument for one band and finds the power levels at which it is measured. The
 * methods work together through the shared levels_: findPowerThresholds fills in the main level
 * and the two offsets, the CW measurements read these and add the measured powers, and
 * setupConfiguration turns them into burst levels. The search therefore has to run before the CW
 * measurements, the configurations and the set-up of the second source. Offsets are positive
 * reductions in dB, so a reduced level is the main level minus the offset.
 */
#include "burstwise/source_setup.h"

#include "burstwise/bands.h"
#include "burstwise/meas_judging.h"
#include "burstwise/measurements.h"
#include "burstwise/power_meas.h"
#include "platform/text.h"

#include <cmath>
#include <vector>

namespace burstwise {
namespace {

// The search lowers the level before it asks, so the first level tried is -10.
constexpr double kFirstSearchStartDbm = -9;
constexpr std::int64_t kSource2SettleMs = 1000;

// The search moves in steps of 1 from a whole number, so rounding loses nothing here.
std::string whole(double level)
{
    return std::to_string(std::lround(level));
}

}  // namespace

// The commands are order dependent: the generator frequency is sent after a switch to CW and
// before the return to EBPT. Each branch ends with its own source switched on and the other one
// off.
bool SourceSetup::initialiseSource(int source, int bandIndex)
{
    const Band& band = kBands.at(static_cast<std::size_t>(bandIndex));
    const std::string frequency = band.frequency;
    std::vector<std::string> commands;
    if (source == kSource1) {
        commands = {"CALL:CELL:OPERating:MODE EBPT",
                    "CALL:CELL:POWer:AMPLitude -10",
                    "CALL:SETup:PDTChannel:MSLot:CONFig D2U2",
                    "CALL:PDTChannel:PREDuction:LEV1 0",
                    "CALL:PDTChannel:PREDuction:LEV2 0",
                    "CALL:PDTChannel:PREDuction:BURS1 PRL1",
                    "CALL:PDTChannel:PREDuction:BURS2 PRL2",
                    "PL13:STATes:RFS2:Level:RF OFF",
                    "PL13:STATes:RFIO:RFSource:DESTination S1S2LOOPBACK",
                    "CALL:CELL:OPERating:MODE CW",
                    "CALL:CELL:RFGenerator:FREQuency " + frequency,
                    "CALL:CELL:OPERating:MODE EBPT",
                    std::string("CALL:CELL:BAND ") + band.name,
                    "CALL:PDTChannel:ARFCn " + std::to_string(band.mainArfcn),
                    "RFAN:Control:MEASurement:FREQuency:AUTO 0",
                    "RFANalyzer:MANual:MEASurement:FREQuency " + frequency,
                    "PL13:STATES:RFS2:LEVEL:RF OFF",
                    "PL13:STATES:RFS1:LEVEL:RF ON"};
    } else {
        // This branch reads mainPower and offset1Power, so the thresholds must already be known.
        // With a main level of -15 and an offset of 9, burst 1 is expected at -15 + 20 = 5 and
        // burst 2 at -15 - 9 + 20 = -4.
        const double main = levels_.mainPower;
        commands = {"CALL:CELL:OPERating:MODE CW",
                    "CALL:CELL:RFGenerator:FREQuency " + frequency,
                    "CALL:CELL:OPERating:MODE EBPT",
                    std::string("CALL:CELL:BAND ") + band.name,
                    "CALL:PDTChannel:ARFCn " + std::to_string(band.secondArfcn),
                    "CALL:CELL:BCH:ARFCn " + std::to_string(band.mainArfcn),
                    "RFAN:CONTrol:MEASurement:FREQuency:AUTO 0",
                    "RFANalyzer:MANual:MEASurement:FREQuency " + frequency,
                    "CALL:CELL:OPERating:MODE EBT",
                    "CALL:PDTChannel:MSLOT:CONFIG D2U1",
                    "CALL:CELL:POWer:AMPlitude " + CommandNumber(main),
                    "CALL:PDTChannel:PREDuction:LEV1 0",
                    "CALL:PDTChannel:PREDuction:LEV2 " + CommandNumber(levels_.offset1Power),
                    "RFANALyzer:CONTrol:POWer:AUTO 0",
                    "RFANALyzer:CONTrol:MEASurement:FREQuency:AUTO 0",
                    "RFANalyzer:MANual:POWer:SELected:SELected:BURST1 " + CommandNumber(main + kLoopbackGainDb),
                    "RFANalyzer:MANual:POWer:SELected:SELected:BURST2 " +
                        CommandNumber(main - levels_.offset1Power + kLoopbackGainDb),
                    "PL13:STATES:RFS2:LEVEL:RF ON",
                    "PL13:STATES:RFS1:LEVEL:RF OFF"};
    }
    bool error = false;
    for (const std::string& command : commands)
        error = send(error, command);
    return error;
}

// A failed command, a failed query and a reply that is no number all count as an error, and each
// leaves the caller's attenuation unchanged.
bool SourceSetup::attenuationAt(double level, double* attenuation)
{
    if (send(false, "CALL:CELL:POWer:AMPLitude " + whole(level)))
        return true;
    std::string reply;
    if (visa_.queryInstrument(vi_, "PL13:STATes:RFS1:LEVel:NORMal:ATTenuation?", reply))
        return true;
    const std::optional<double> read = platform::leadingMeasurement(reply);
    if (!read)
        return true;
    *attenuation = *read;
    return false;
}

// Walks the cell level down in steps of 1 dB, first until the attenuator reads 10 and then on from
// there until it reads 20. The levels are stored even when the search fails, so they are valid
// only if this returns false; the view is given only levels that were found.
bool SourceSetup::findPowerThresholds(int bandIndex)
{
    view_.showTestStatus(std::string("Finding power thresholds for ") + kBands.at(static_cast<std::size_t>(bandIndex)).name);
    double main = kFirstSearchStartDbm;
    double attenuation = 0;
    bool error = false;
    while (attenuation != 10 && !error) {
        visa_.clock().pumpEvents();
        main -= 1;
        // The limit is tested first, so nothing is sent below it, while -130 itself is still
        // tried.
        error = main < kLowestSearchLevelDbm || attenuationAt(main, &attenuation);
    }
    levels_.mainPower = main;
    if (!error)
        view_.showMainPower(CommandNumber(main));
    double level = main;
    // The second loop always starts with a reading of 10 unless the first one failed, so after a
    // success it runs at least once and remembered ends one step above the level that read 20.
    double remembered = level;
    while (attenuation != 20 && !error) {
        visa_.clock().pumpEvents();
        remembered = level;
        level -= 1;
        error = level < kLowestSearchLevelDbm || attenuationAt(level, &attenuation);
    }
    // Offset 1 leads to the last level before the step to 20 dB, offset 2 to the first level after
    // it. If 10 was read at -15 and 20 first at -25, remembered is -24 and the offsets are 9 and
    // 10.
    levels_.offset1Power = main - remembered;
    levels_.offset2Power = main - level;
    if (!error)
        view_.showOffsetPowers(CommandNumber(levels_.offset1Power), CommandNumber(levels_.offset2Power));
    return error;
}

// Measures source 1 at the main level and at both reduced levels, which gives the reference powers
// for the burst measurements. With a main level of -15 and offsets of 9 and 10, the levels are
// -15, -24 and -25.
bool SourceSetup::measureSource1CWPowers()
{
    clsCWPowerMeas meas(visa_);
    bool error = send(false, "CALL:CELL:OPERating:MODE CW");
    error = send(error, "PL13:STATES:RFS2:LEVEL:RF OFF");
    error = meas.runMeas(vi_, levels_.mainPower, kLoopbackGainDb, levels_.src1MainPower);
    if (!error)
        error = meas.runMeas(vi_, levels_.mainPower - levels_.offset1Power, kLoopbackGainDb, levels_.src1Offset1CWPower);
    if (!error)
        error = meas.runMeas(vi_, levels_.mainPower - levels_.offset2Power, kLoopbackGainDb, levels_.src1Offset2CWPower);
    return error;
}

// Sets the second source to the band's frequency and to the same main level as source 1, then
// stores its CW power separately in src2MainPower.
bool SourceSetup::measureSource2CWPower(int bandIndex)
{
    clsCWPowerMeas meas(visa_);
    const double main = levels_.mainPower;
    bool error = false;
    for (const std::string& command :
         {std::string("CALL:OPER:MODE CW"), std::string("RFANalyzer:CONTrol:POWer:AUTO 0"),
          std::string("RFANalyzer:CONTrol:MEASurement:FREQuency:AUTO 0"),
          "RFANalyzer:CW:EXPected:POWer " + CommandNumber(main + kLoopbackGainDb),
          std::string("PL13:STATes:RFS1:LEVel:RF OFF"), std::string("PL13:STATes:RFS2:LEVel:RF ON"),
          std::string("PL13:STATes:RFS2:DIGM:IQM OFF"),
          std::string("PL13:STATes:RFS2:FREQuency ") + kBands.at(static_cast<std::size_t>(bandIndex)).frequency,
          "PL13:STATes:RFS2:LEVel:NORM:AMPL " + CommandNumber(main)})
        error = send(error, command);
    // The second source has just been switched on and given a new frequency and level, so it gets
    // a second to settle before it is measured.
    visa_.clock().waitMs(kSource2SettleMs);
    return meas.runMeas(vi_, main, kLoopbackGainDb, levels_.src2MainPower);
}

bool SourceSetup::setupConfiguration(int config, int)
{
    const double main = levels_.mainPower;
    // Configurations 0 and 1 use offset 1, 2 and 3 use offset 2; the even ones reduce burst 2, the
    // odd ones burst 1. Configuration 1 with a main level of -15 and an offset of 9 gives lev1 9
    // and lev2 0, so the analyzer expects -4 for burst 1 and 5 for burst 2.
    const double offset = config < 2 ? levels_.offset1Power : levels_.offset2Power;
    const bool reduceBurst2 = config % 2 == 0;
    const double lev1 = reduceBurst2 ? 0 : offset;
    const double lev2 = reduceBurst2 ? offset : 0;
    bool error = false;
    for (const std::string& command :
         {std::string("CALL:CELL:OPERating:MODE EBPT"), std::string("CALL:PDTChannel:MSLOT:CONFIG D2U2"),
          "CALL:CELL:POWer:AMPlitude " + CommandNumber(main), "CALL:PDTChannel:PREDuction:LEV1 " + CommandNumber(lev1),
          "CALL:PDTChannel:PREDuction:LEV2 " + CommandNumber(lev2), std::string("RFANalyzer:CONTrol:POWer:AUTO 0"),
          std::string("RFANalyzer:CONTrol:MEASurement:FREQuency:AUTO 0"),
          "RFANalyzer:MANual:POWer:Selected:Selected:BURSt1 " + CommandNumber(main - lev1 + kLoopbackGainDb),
          "RFANalyzer:MANual:POWer:Selected:Selected:BURSt2 " + CommandNumber(main - lev2 + kLoopbackGainDb),
          std::string("RFANalyzer:MSLOt:MEASurement:BURSt 2"), std::string("CALL:TRIGGER:OUTPUT:FRAME:NIDLe:STATE ON"),
          std::string("PL13:STATes:RFS1:LEVel:RF ON"), std::string("PL13:STATES:RFS2:Level:RF OFF")})
        error = send(error, command);
    return error;
}

}  // namespace burstwise
