/*
 * Runs the power measurements on the instrument and keeps how far each burst lies from the power
 * expected of it. A burst measurement starts with initMeas, which sizes the storage and takes over
 * the CW powers, and then needs one runMeas for each configuration. That call sends the
 * modulation's settings, picks the expected power and passes both on to clsEtxpBase, which runs
 * the burst cycle and stores the deviation and the integrity. The worst integrity and the largest
 * deviation are read from these stores afterwards. The CW measurement stands apart: it keeps
 * nothing and hands its one reading to the caller.
 */
#include "burstwise/power_meas.h"

#include "burstwise/burst_cycle.h"
#include "burstwise/meas_judging.h"
#include "platform/text.h"

#include <cmath>

namespace burstwise {
namespace {

// The burst power repeats on a lost sync with its attempt count from 0: at most 51 runs.
constexpr int kEtxpRunsOnSyncLoss = 51;

}  // namespace

// Both lists get one slot more than numConfigs, so 4 gives the valid indices 0 to 4. A power slot
// starts as kNoReading, not 0, because a 0 would look like a perfect match for a configuration
// that never answered. Calling this again drops all earlier results.
void clsEtxpBase::initMeas(int numConfigs)
{
    numConfigs_ = numConfigs;
    powerErrors_.assign(static_cast<std::size_t>(numConfigs) + 1, kNoReading);
    integrities_.assign(static_cast<std::size_t>(numConfigs) + 1, 0);
}

bool clsEtxpBase::runMeas(visa::ViSession vi, int config, int source, double expectedPower)
{
    const BurstCycle cycle{{},
                           "INIT:ETXPower:ON",
                           "ETXP",
                           "INITiate:ETXPower:OFF",
                           {"FETCh:ETXPower:POWer?", "FETCh:ETXPower:INTegrity?"},
                           kEtxpRunsOnSyncLoss};
    // The replies come in the order of the two fetches above: index 0 is the power, index 1 the
    // integrity. Changing that order means changing the indices below.
    std::vector<std::string> replies;
    const bool error = RunBurstCycle(visa_, vi, cycle, source == kSource2, replies);
    const auto c = static_cast<std::size_t>(config);
    // A cycle that fails may bring fewer replies, so each is used only if it is there; otherwise
    // the slot keeps its earlier value. The sign is dropped: -10.4 and -9.6 against an expected
    // -10 both store 0.4. A configuration beyond the slots makes at() throw.
    if (replies.size() > 0)
        powerErrors_.at(c) = std::fabs(ResultValue(replies[0]) - expectedPower);
    if (replies.size() > 1)
        integrities_.at(c) = IntegrityValue(replies[1]).value_or(0);
    return error;
}

int clsEtxpBase::worstIntegrity() const
{
    return WorstIntegrity(integrities_, numConfigs_);
}

double clsEtxpBase::maxPowerError() const
{
    return Largest(powerErrors_, numConfigs_);
}

// Even configurations have their second burst reduced by SourceSetup::setupConfiguration, hence
// the offset powers for 0 and 2. In the odd ones the first burst is reduced and the second stays
// at the main level.
double ExpectedPowers::forConfig(int config, int source) const
{
    if (source == kSource2)
        return src1MainPower;
    switch (config) {
    case 0:
        return src1Offset1CWPower;
    case 2:
        return src1Offset2CWPower;
    default:
        return src1MainPower;
    }
}

void clsBurstPower::initMeas(int numConfigs, double src1MainPower, double src1Offset1CWPower, double src1Offset2CWPower)
{
    base_.initMeas(numConfigs);
    // Filled by position, so the order must match the members of ExpectedPowers.
    expected_ = {src1MainPower, src1Offset1CWPower, src1Offset2CWPower};
}

bool clsBurstPower::runMeas(visa::ViSession vi, int config, int source)
{
    bool error = false;
    // Each call receives the error so far and its result replaces it, so one failure reaches the
    // end only because it is passed along.
    for (const std::string& setting : settings(source))
        error = visa_.sendWithStatusCheck(vi, error, setting);
    if (error)
        return true;
    // With bySource false, source 1 is passed for the lookup whatever the real source is, so the
    // configuration alone decides: configuration 0 is then judged against the offset 1 power on
    // either source.
    return base_.runMeas(vi, config, source, expected_.forConfig(config, bySource() ? source : kSource1));
}

std::string clsBurstPower::getPowerErrPassFailString(double value) const
{
    return PassFailText(worstIntegrity(), value, powerErrLowLimit(), powerErrHighLimit());
}

// Source 1 is measured with the configured count and a trigger delay of 1.772 ms, the second
// source with a count of 1 and no delay.
std::vector<std::string> clsGmskPower::settings(int source) const
{
    const bool first = source == kSource1;
    return {"CALL:PDTCHannel:MCSCheme:EBPT MCS4P1",
            "SETup:ETXPower:COUNt:STATe 1",
            "SETup:ETXPower:CONTinuous 0",
            "SETup:ETXPower:TRIGger:SOURce EXTERNAL",
            "CALL:MODulation:FORMAT:CONTROL:AUTO 0",
            "CALL:MODulation:FORMAT:MANUAL:BURST1 GMSK",
            "CALL:MODulation:FORMAT:MANUAL:BURST2 GMSK",
            "INITiate:DONE:CLEAR",
            "SETup:ETXPower:COUNt:NUMBer " + (first ? std::to_string(settings_.measIterations) : std::string("1")),
            first ? "SETup:ETXPower:TRIGger:DELay 1.772ms" : "SETup:ETXPower:TRIGger:DELay 0"};
}

std::vector<std::string> clsEpskPower::settings(int) const
{
    return {"CALL:PDTCHannel:MCSCheme:EBPT MCS5P1",
            "SETup:ETXPower:COUNt:STATe 1",
            "SETup:ETXPower:COUNt:NUMBer " + std::to_string(settings_.measIterations),
            "SETup:ETXPower:CONTinuous 0",
            "SETup:ETXPower:TRIGger:SOURce EXTERNAL",
            "SETup:ETXPower:TRIGger:DELay 1.772ms",
            "SETup:ETXPower:SPECial 0",
            "CALL:MODulation:FORMAT:CONTROL:AUTO 0",
            "CALL:MODulation:FORMAT:MANUAL:BURST1 EPSK",
            "CALL:MODulation:FORMAT:MANUAL:BURST2 EPSK",
            "INITiate:DONE:CLEAR"};
}

// The analyzer is told to expect the level plus the loopback gain: -15 with a gain of 20 gives 5.
// measuredPower is written only when a number was read, so on an error the caller's value stays as
// it was.
bool clsCWPowerMeas::runMeas(visa::ViSession vi, double power, double loopbackGain, double& measuredPower)
{
    bool error = false;
    for (const std::string& command :
         {"CALL:CELL:POWer:AMPlitude:CW " + CommandNumber(power), std::string("PL13:LATC:RFINT:PATH:SOURCE1 1"),
          std::string("PL13:LATC:RFINT:PATH:SOURCE2 1"), std::string("PL13:LATC:RFINT:LOOPBACK 1"),
          std::string("RFANALyzer:CONTrol:POWer:AUTO 0"), std::string("RFANALyzer:CONTrol:MEASurement:FREQuency:AUTO 0"),
          "RFANalyzer:CW:EXPected:POWer " + CommandNumber(power + loopbackGain),
          std::string("SETup:TXPower:COUNt:STATe 1"), std::string("SETup:TXPower:COUNt:NUMBer 50"),
          std::string("SETup:TXPower:CONTinuous 0"), std::string("SETup:TXPower:TRIGger:SOURce IMMediate"),
          std::string("INITiate:DONE:CLEAR"), std::string("INITiate:TXPower:ON")})
        error = visa_.sendWithStatusCheck(vi, error, command);
    if (!error)
        error = visa_.waitForCompletion(vi, "TXP");
    if (!error) {
        std::string reply;
        error = visa_.fetch(vi, "FETCh:TXPower:POWer?", &reply);
        // The CW power is what the burst powers are judged against: one that is no reading
        // fails the measurement.
        const std::optional<double> read = error ? std::nullopt : platform::leadingMeasurement(reply);
        error = !read;
        if (read)
            measuredPower = *read;
    }
    return error;
}

}  // namespace burstwise
