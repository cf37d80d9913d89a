/*
 * Holds three measurements that share one pattern. initMeas sizes the result arrays and marks them
 * unmeasured, and must come before runMeas, which stores by checked index. runMeas describes its
 * commands as a BurstCycle, lets RunBurstCycle carry them out and files the replies under the
 * configuration's index. The worst-value methods then reduce the arrays over the configurations,
 * and the pass/fail methods judge a value the caller hands in together with the integrities stored
 * here.
 */
#include "burstwise/measurements.h"

#include "burstwise/burst_cycle.h"
#include "burstwise/meas_judging.h"
#include "platform/text.h"

#include <cmath>

namespace burstwise {
namespace {

constexpr int kRunsOnSyncLoss = 50;
// What the second source's power versus time reports for its trigger, which it cannot avoid.
constexpr int kSource2BurstTiming = 25;

// A configuration that has not been measured (yet, or in this band) has no reading, so a row over
// configurations that did not all run never passes on a value that nobody measured.
void notMeasured(std::vector<double>& values, int numConfigs)
{
    // The judging reads only the first numConfigs entries. The extra one means that with
    // numConfigs 0 there is still an entry without a reading, so the worst value is no reading
    // instead of the 0 an empty array would give.
    values.assign(static_cast<std::size_t>(numConfigs) + 1, kNoReading);
}

void allNormal(std::vector<int>& integrities, int numConfigs)
{
    // An unmeasured configuration counts as normal here; its missing reading is what makes the row
    // fail, as "Fail" without a number.
    integrities.assign(static_cast<std::size_t>(numConfigs) + 1, 0);
}

// Stores the replies that came, in order, into their arrays.
double number(const std::vector<std::string>& replies, std::size_t i)
{
    return ResultValue(replies.at(i));
}

// The cycle fails a measurement whose integrity is no reading; what it keeps then is not used.
int integrity(const std::string& reply)
{
    return IntegrityValue(reply).value_or(0);
}

std::string count(int measIterations, int source)
{
    // Source 2 measures a single burst per run, whatever the setting says; its repeats come from
    // the sync loss loop instead.
    return source == kSource1 ? std::to_string(measIterations) : "1";
}

}  // namespace

void clsPFERMeas::initMeas(int numConfigs)
{
    numConfigs_ = numConfigs;
    notMeasured(freqErrors_, numConfigs);
    notMeasured(rmsPhaseErrors_, numConfigs);
    notMeasured(peakPhaseErrors_, numConfigs);
    allNormal(integrities_, numConfigs);
}

bool clsPFERMeas::runMeas(visa::ViSession vi, int config, int source)
{
    // The braces fill BurstCycle by position: settings, start, completion name, stop, fetches,
    // runs. The order of the fetches must match the reply indexes used below, and the integrity
    // must stay last because RunBurstCycle judges the last reply.
    const BurstCycle cycle{{"CALL:PDTCHannel:MCSCheme:EBPT MCS4P1", "SETup:PFERror:count:state 1",
                            "SETup:PFERror:CONTinuous 0", "SETup:PFERror:TRIGger:SOURce PROTOCOL",
                            "SETup:PFERror:TRIGger:DELay -1.73ms",
                            "SETup:PFERror:COUNt:NUMBer " + count(settings_.measIterations, source)},
                           "INIT:PFER:ON",
                           "PFER",
                           "INIT:PFER:OFF",
                           {"FETCh:PFERror:FERRor:WORSt?", "FETCh:PFERror:RMS:MAXimum?", "FETCh:PFERror:PEAK:MAXimum?",
                            "FETCh:PFERror:INTegrity?"},
                           kRunsOnSyncLoss};
    std::vector<std::string> replies;
    // Source 1 runs once even with 50 runs allowed, because only the second source repeats on lost
    // sync.
    const bool error = RunBurstCycle(visa_, vi, cycle, source == kSource2, replies);
    const auto c = static_cast<std::size_t>(config);
    // After a failed fetch the replies are a shorter list in the same order, so each size test
    // guards one index. An entry whose reply did not come keeps what it held, which is no reading
    // after initMeas.
    if (replies.size() > 0)
        freqErrors_.at(c) = number(replies, 0);
    if (replies.size() > 1)
        rmsPhaseErrors_.at(c) = number(replies, 1);
    if (replies.size() > 2)
        peakPhaseErrors_.at(c) = number(replies, 2);
    if (replies.size() > 3)
        integrities_.at(c) = integrity(replies[3]);
    return error;
}

int clsPFERMeas::worstIntegrity() const
{
    return WorstIntegrity(integrities_, numConfigs_);
}

double clsPFERMeas::maxFreqError() const
{
    // The sign is kept for the two-sided limits: 12 and -15 give -15, which lies within -20 to 20.
    return LargestBySize(freqErrors_, numConfigs_);
}

double clsPFERMeas::maxRmsPhaseError() const
{
    return LargestBySize(rmsPhaseErrors_, numConfigs_);
}

double clsPFERMeas::maxPeakPhaseError() const
{
    // Peaks of 3 and -4.2 give -4.2, which fails the low limit of -4; a plain maximum would have
    // returned 3 and passed.
    return LargestBySize(peakPhaseErrors_, numConfigs_);
}

std::string clsPFERMeas::getFreqErrPassFailString(double value, int band) const
{
    // The integrity covers all configurations and all values of this measurement, so one bad
    // indicator fails the frequency and both phase rows. The limits are the same for every band.
    return PassFailText(worstIntegrity(), value, freqErrLowLimit(band), freqErrHighLimit(band));
}

std::string clsPFERMeas::getRmsPhaseErrPassFailString(double value, int band) const
{
    return PassFailText(worstIntegrity(), value, rmsPhaseErrLowLimit(band), rmsPhaseErrHighLimit(band));
}

std::string clsPFERMeas::getPeakPhaseErrPassFailString(double value, int band) const
{
    return PassFailText(worstIntegrity(), value, peakPhaseErrLowLimit(band), peakPhaseErrHighLimit(band));
}

void clsPVTMeas::initMeas(int numConfigs)
{
    numConfigs_ = numConfigs;
    notMeasured(upper_, numConfigs);
    notMeasured(lower_, numConfigs);
    allNormal(integrities_, numConfigs);
}

bool clsPVTMeas::runMeas(visa::ViSession vi, int config, int source)
{
    const bool first = source == kSource1;
    // The two sources differ in the iteration count and the trigger delay; the masks and the
    // external trigger are common to both.
    const BurstCycle cycle{{"CALL:PDTCHannel:MCSCheme:EBPT MCS4P1", "SETup:PVTime:COUNt:state 1",
                            "SETup:PVTime:CONTinuous 0", "SETup:PVTime:TRIGger:Source EXTERNAL",
                            "SETup:PVTime:CUSTOM1:MASK:UPPER 0us,4dBc,593us,1dBc",
                            "SETup:PVTime:CUSTOM1:MASK:LOWER 0us,-200dBc,542.7us,-1dBc,593us,-200dBc",
                            "SETup:PVTime:BURST1:MASK CUSTOM1", "SETup:PVTime:BURST2:MASK CUSTOM1", "INITiate:DONE:CLEAr",
                            "SETup:PVTime:COUNt:NUMBer " + count(settings_.measIterations, source),
                            first ? "SETup:PVTime:TRIGger:DELAY 1.772ms" : "SETup:PVTime:TRIGger:DELAY 0"},
                           "INITiate:PVTime:ON",
                           "PVT",
                           "INITiate:PVTime:OFF",
                           {"FETCh:PVTime:MASK:UPPER?", "FETCh:PVTime:MASK:LOWER?", "FETCh:PVTime:INTegrity?"},
                           kRunsOnSyncLoss};
    std::vector<std::string> replies;
    const bool error = RunBurstCycle(visa_, vi, cycle, !first, replies);
    const auto c = static_cast<std::size_t>(config);
    if (replies.size() > 0)
        upper_.at(c) = number(replies, 0);
    if (replies.size() > 1)
        lower_.at(c) = number(replies, 1);
    if (replies.size() > 2) {
        const int reported = integrity(replies[2]);
        // RunBurstCycle has already seen the raw indicator, so this change does not affect its
        // repeats. For source 2 a 25 becomes 0 while an 11 stays 11; for source 1 a 25 stays and
        // fails the row.
        integrities_.at(c) = !first && reported == kSource2BurstTiming ? 0 : reported;
    }
    return error;
}

double clsPVTMeas::worstBurstFlatness() const
{
    // Both mask arrays must be complete: a configuration without an upper or a lower value makes
    // the flatness no reading.
    return BurstFlatness(upper_, lower_, numConfigs_);
}

int clsPVTMeas::worstIntegrity() const
{
    return WorstIntegrity(integrities_, numConfigs_);
}

std::string clsPVTMeas::getBurstFlatnessPassFailString(double value, int band) const
{
    // With limits of -1 and 1, the smallest mask value must lie between 0 and 2: 0.1 gives 0.9 and
    // passes, 2.5 gives -1.5 and fails.
    return PassFailText(worstIntegrity(), value, burstFlatnessLowLimit(band), burstFlatnessHighLimit(band));
}

void clsModAcc::initMeas(int numConfigs)
{
    numConfigs_ = numConfigs;
    notMeasured(freqErrors_, numConfigs);
    notMeasured(rmsEvms_, numConfigs);
    notMeasured(originOffsets_, numConfigs);
    allNormal(integrities_, numConfigs);
}

bool clsModAcc::runMeas(visa::ViSession vi, int config)
{
    const BurstCycle cycle{{"CALL:PDTCHannel:MCSCheme:EBPT MCS5P1", "SETup:EMACcuracy:COUNt:STATe 1",
                            "SETup:EMACcuracy:COUNt:NUMBer " + std::to_string(settings_.measIterations),
                            "SETup:EMACcuracy:CONTinuous 0", "SETup:EMACcuracy:TRIGger:SOURce PROTOCOL",
                            "SETup:EMACcuracy:TRIGger:DELay -1.73ms", "INITiate:DONE:CLEAR"},
                           "INITiate:EMACcuracy:ON",
                           "EMAC",
                           "INITiate:EMACcuracy:OFF",
                           {"FETCh:EMACcuracy:FERRor:WORSt?", "FETCh:EMACcuracy:EVM:RMS?", "FETCh:EMACcuracy:OOFFset?",
                            "FETCh:EMACcuracy:INTegrity?"},
                           1};
    std::vector<std::string> replies;
    // No source is passed in here, and the false rules out a repeat on lost sync, in line with the
    // single run in the cycle.
    const bool error = RunBurstCycle(visa_, vi, cycle, false, replies);
    const auto c = static_cast<std::size_t>(config);
    if (replies.size() > 0)
        freqErrors_.at(c) = number(replies, 0);
    if (replies.size() > 1)
        rmsEvms_.at(c) = number(replies, 1);
    // The size alone is kept, so that a reply of -38 becomes 38 and can be held against the lower
    // limit of 35. A missing reading stays NaN through fabs.
    if (replies.size() > 2)
        originOffsets_.at(c) = std::fabs(number(replies, 2));
    if (replies.size() > 3)
        integrities_.at(c) = integrity(replies[3]);
    return error;
}

int clsModAcc::worstIntegrity() const
{
    return WorstIntegrity(integrities_, numConfigs_);
}

double clsModAcc::worstEpskFreqError() const
{
    return LargestBySize(freqErrors_, numConfigs_);
}

double clsModAcc::worstRmsEvm() const
{
    // The limit that matters is the upper one, so the largest value is the worst: 1.2 and 3.5 give
    // 3.5, which passes at 4.
    return Largest(rmsEvms_, numConfigs_);
}

double clsModAcc::worstOriginOffset() const
{
    // Here a small value is the bad one: offsets of 41 and 33 give 33, which fails the limit of
    // 35.
    return Smallest(originOffsets_, numConfigs_);
}

std::string clsModAcc::getEpskFreqErrorPassFailString(double value, int band) const
{
    return PassFailText(worstIntegrity(), value, epskFreqErrorLowLimit(band), epskFreqErrorHighLimit(band));
}

std::string clsModAcc::getRmsEvmPassFailString(double value, int band) const
{
    return PassFailText(worstIntegrity(), value, rmsEvmLowLimit(band), rmsEvmHighLimit(band));
}

std::string clsModAcc::getOriginOffsetPassFailString(double value, int band) const
{
    // Only the low limit is used, so a larger offset cannot fail.
    return OriginOffsetPassFailText(value, originOffsetLowLimit(band));
}

}  // namespace burstwise
