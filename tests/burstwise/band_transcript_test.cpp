// The bus traffic of one band of the 8PSK verification, pinned command by command: the test set
// takes many spellings and models only some settings, so only this catches a command it accepts
// but that says something else (a trigger delay, a channel, an expected level, a count).
#include "burstwise/bbgen_delays.h"
#include "burstwise/measurements.h"
#include "burstwise/power_meas.h"
#include "burstwise_bench.h"
#include "case_name.h"

#include <gtest/gtest.h>

namespace {

using namespace burstwise;
using testing_support::BurstwiseBench;
using testing_support::kPgsm;

using Commands = std::vector<std::string>;

// The two lists must be different objects, because a vector may not insert a range of its own
// elements into itself.
void append(Commands& to, const Commands& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// One start, completion poll and fetch of a measurement.
Commands cycle(const std::string& start, const Commands& fetches, const std::string& stop)
{
    // The completion poll stands here once, however often it is really asked, because sent() folds
    // repeats of it.
    Commands commands{start, "INIT:DONE?"};
    append(commands, fetches);
    // An empty stop means that the measurement is not switched off afterwards, as with the CW
    // power.
    if (!stop.empty())
        commands.push_back(stop);
    return commands;
}

// The expected power is the level plus 20 dB, as in "-21.000" with "-1.000" or "-30.000" with
// "-10.000". Both are passed as text because the number of decimals is pinned too.
Commands cwPower(const std::string& level, const std::string& expected)
{
    // Commands are compared character by character, so the mixed spellings (RFANALyzer beside
    // RFANalyzer) have to stay as they are, even where an instrument would take them for the same
    // command.
    Commands commands{"CALL:CELL:POWer:AMPlitude:CW " + level,
                      "PL13:LATC:RFINT:PATH:SOURCE1 1",
                      "PL13:LATC:RFINT:PATH:SOURCE2 1",
                      "PL13:LATC:RFINT:LOOPBACK 1",
                      "RFANALyzer:CONTrol:POWer:AUTO 0",
                      "RFANALyzer:CONTrol:MEASurement:FREQuency:AUTO 0",
                      "RFANalyzer:CW:EXPected:POWer " + expected,
                      "SETup:TXPower:COUNt:STATe 1",
                      "SETup:TXPower:COUNt:NUMBer 50",
                      "SETup:TXPower:CONTinuous 0",
                      "SETup:TXPower:TRIGger:SOURce IMMediate",
                      "INITiate:DONE:CLEAR"};
    append(commands, cycle("INITiate:TXPower:ON", {"FETCh:TXPower:POWer?"}, ""));
    return commands;
}

// The count is "50" for the object prepared with initMeas(4) and "1" for the one prepared with
// initMeas(1). The trigger delay is the same for both sources, unlike in pvt() and gmskPower().
Commands pfer(const std::string& count)
{
    Commands commands{"CALL:PDTCHannel:MCSCheme:EBPT MCS4P1", "SETup:PFERror:count:state 1", "SETup:PFERror:CONTinuous 0",
                      "SETup:PFERror:TRIGger:SOURce PROTOCOL", "SETup:PFERror:TRIGger:DELay -1.73ms",
                      "SETup:PFERror:COUNt:NUMBer " + count};
    append(commands, cycle("INIT:PFER:ON",
                           {"FETCh:PFERror:FERRor:WORSt?", "FETCh:PFERror:RMS:MAXimum?", "FETCh:PFERror:PEAK:MAXimum?",
                            "FETCh:PFERror:INTegrity?"},
                           "INIT:PFER:OFF"));
    return commands;
}

// Source 1 is expected with a delay of "1.772ms" and source 2 with "0". Count and delay follow the
// clearing of the completion flag, and that order is pinned as well.
Commands pvt(const std::string& count, const std::string& delay)
{
    Commands commands{"CALL:PDTCHannel:MCSCheme:EBPT MCS4P1",
                      "SETup:PVTime:COUNt:state 1",
                      "SETup:PVTime:CONTinuous 0",
                      "SETup:PVTime:TRIGger:Source EXTERNAL",
                      "SETup:PVTime:CUSTOM1:MASK:UPPER 0us,4dBc,593us,1dBc",
                      "SETup:PVTime:CUSTOM1:MASK:LOWER 0us,-200dBc,542.7us,-1dBc,593us,-200dBc",
                      "SETup:PVTime:BURST1:MASK CUSTOM1",
                      "SETup:PVTime:BURST2:MASK CUSTOM1",
                      "INITiate:DONE:CLEAr",
                      "SETup:PVTime:COUNt:NUMBer " + count,
                      "SETup:PVTime:TRIGger:DELAY " + delay};
    append(commands, cycle("INITiate:PVTime:ON",
                           {"FETCh:PVTime:MASK:UPPER?", "FETCh:PVTime:MASK:LOWER?", "FETCh:PVTime:INTegrity?"},
                           "INITiate:PVTime:OFF"));
    return commands;
}

// The common end of both burst power measurements. The settings must be complete, including the
// clearing of the completion flag, since the start comes straight after them.
Commands burstPower(const Commands& settings)
{
    Commands commands = settings;
    append(commands, cycle("INIT:ETXPower:ON", {"FETCh:ETXPower:POWer?", "FETCh:ETXPower:INTegrity?"},
                           "INITiate:ETXPower:OFF"));
    return commands;
}

// Count and trigger delay come last, after INITiate:DONE:CLEAR, whereas epskPower() has them
// before it; the two lists cannot be merged by swapping the modulation names.
Commands gmskPower(const std::string& count, const std::string& delay)
{
    return burstPower({"CALL:PDTCHannel:MCSCheme:EBPT MCS4P1", "SETup:ETXPower:COUNt:STATe 1",
                       "SETup:ETXPower:CONTinuous 0", "SETup:ETXPower:TRIGger:SOURce EXTERNAL",
                       "CALL:MODulation:FORMAT:CONTROL:AUTO 0", "CALL:MODulation:FORMAT:MANUAL:BURST1 GMSK",
                       "CALL:MODulation:FORMAT:MANUAL:BURST2 GMSK", "INITiate:DONE:CLEAR",
                       "SETup:ETXPower:COUNt:NUMBer " + count, "SETup:ETXPower:TRIGger:DELay " + delay});
}

// Channel 40 of the PGSM band lies at 935 + 40 x 0.2 = 943 MHz on the downlink, which is the
// frequency sent for both generator and analyzer. The generator's frequency is set in CW mode,
// between two switches to EBPT.
Commands source1Initialise()
{
    // The two spaces before 943000000 are part of the command as sent and must not be tidied away.
    return {"CALL:CELL:OPERating:MODE EBPT",
            "CALL:CELL:POWer:AMPLitude -10",
            "CALL:SETup:PDTChannel:MSLot:CONFig D2U2",
            "CALL:PDTChannel:PREDuction:LEV1 0",
            "CALL:PDTChannel:PREDuction:LEV2 0",
            "CALL:PDTChannel:PREDuction:BURS1 PRL1",
            "CALL:PDTChannel:PREDuction:BURS2 PRL2",
            "PL13:STATes:RFS2:Level:RF OFF",
            "PL13:STATes:RFIO:RFSource:DESTination S1S2LOOPBACK",
            "CALL:CELL:OPERating:MODE CW",
            "CALL:CELL:RFGenerator:FREQuency  943000000",
            "CALL:CELL:OPERating:MODE EBPT",
            "CALL:CELL:BAND PGSM",
            "CALL:PDTChannel:ARFCn 40",
            "RFAN:Control:MEASurement:FREQuency:AUTO 0",
            "RFANalyzer:MANual:MEASurement:FREQuency  943000000",
            "PL13:STATES:RFS2:LEVEL:RF OFF",
            "PL13:STATES:RFS1:LEVEL:RF ON"};
}

// With the bench's attenuator stepping to 10 dB at -21 dBm and to 20 dB at -31 dBm.
Commands thresholdSearch()
{
    // The search goes down 1 dB at a time from -10 to -31, both included: 22 levels, each followed
    // by a reading of the attenuator, so 44 commands. It stops at -31 because the second step is
    // found there.
    Commands c;
    for (int level = -10; level >= -31; --level)
        append(c, {"CALL:CELL:POWer:AMPLitude " + std::to_string(level), "PL13:STATes:RFS1:LEVel:NORMal:ATTenuation?"});
    return c;
}

// The three levels follow from the thresholds: the main level is the first, -21, and the others
// lie 9 and 10 dB below it, at -30 and -31.
Commands source1CwPowers()
{
    Commands c{"CALL:CELL:OPERating:MODE CW", "PL13:STATES:RFS2:LEVEL:RF OFF"};
    append(c, cwPower("-21.000", "-1.000"));
    append(c, cwPower("-30.000", "-10.000"));
    append(c, cwPower("-31.000", "-11.000"));
    return c;
}

// Some analyzer settings appear twice, once while source 2 is being set up and again from the
// common CW measurement. The settling time between the two parts leaves no trace here; the tests
// compare it through the clock's waits.
Commands source2CwPower()
{
    Commands c{"CALL:OPER:MODE CW", "RFANalyzer:CONTrol:POWer:AUTO 0", "RFANalyzer:CONTrol:MEASurement:FREQuency:AUTO 0",
               "RFANalyzer:CW:EXPected:POWer -1.000", "PL13:STATes:RFS1:LEVel:RF OFF", "PL13:STATes:RFS2:LEVel:RF ON",
               "PL13:STATes:RFS2:DIGM:IQM OFF", "PL13:STATes:RFS2:FREQuency  943000000",
               "PL13:STATes:RFS2:LEVel:NORM:AMPL -21.000"};
    append(c, cwPower("-21.000", "-1.000"));
    return c;
}

// Burst 2, the one measured, at the level the configuration's expected power assumes: the main
// level is -21 dBm, the offsets 9 and 10 dB.
Commands configuration(int config)
{
    // The row is the configuration, the column the burst. In configuration 1, burst 1 is reduced
    // by 9 dB to -30 dBm and expected at -10, while burst 2 stays at -21 and is expected at -1. A
    // change in one table needs the matching change in the other.
    const char* reductions[4][2] = {{"0.000", "9.000"}, {"9.000", "0.000"}, {"0.000", "10.000"}, {"10.000", "0.000"}};
    const char* expected[4][2] = {{"-1.000", "-10.000"}, {"-10.000", "-1.000"}, {"-1.000", "-11.000"}, {"-11.000", "-1.000"}};
    // There are four rows, so config must be 0 to 3; nothing checks it here.
    const auto c = static_cast<std::size_t>(config);
    return {"CALL:CELL:OPERating:MODE EBPT", "CALL:PDTChannel:MSLOT:CONFIG D2U2", "CALL:CELL:POWer:AMPlitude -21.000",
            std::string("CALL:PDTChannel:PREDuction:LEV1 ") + reductions[c][0],
            std::string("CALL:PDTChannel:PREDuction:LEV2 ") + reductions[c][1], "RFANalyzer:CONTrol:POWer:AUTO 0",
            "RFANalyzer:CONTrol:MEASurement:FREQuency:AUTO 0",
            std::string("RFANalyzer:MANual:POWer:Selected:Selected:BURSt1 ") + expected[c][0],
            std::string("RFANalyzer:MANual:POWer:Selected:Selected:BURSt2 ") + expected[c][1],
            "RFANalyzer:MSLOt:MEASurement:BURSt 2", "CALL:TRIGGER:OUTPUT:FRAME:NIDLe:STATE ON",
            "PL13:STATes:RFS1:LEVel:RF ON", "PL13:STATES:RFS2:Level:RF OFF"};
}

// Count and delay are fixed, because this power is measured on source 1 alone. The coding scheme
// is MCS5P1, as for the modulation accuracy, where the GMSK measurements use MCS4P1.
Commands epskPower()
{
    return burstPower({"CALL:PDTCHannel:MCSCheme:EBPT MCS5P1", "SETup:ETXPower:COUNt:STATe 1",
                       "SETup:ETXPower:COUNt:NUMBer 50", "SETup:ETXPower:CONTinuous 0",
                       "SETup:ETXPower:TRIGger:SOURce EXTERNAL", "SETup:ETXPower:TRIGger:DELay 1.772ms",
                       "SETup:ETXPower:SPECial 0", "CALL:MODulation:FORMAT:CONTROL:AUTO 0",
                       "CALL:MODulation:FORMAT:MANUAL:BURST1 EPSK", "CALL:MODulation:FORMAT:MANUAL:BURST2 EPSK",
                       "INITiate:DONE:CLEAR"});
}

// Shares the PROTOCOL trigger and the -1.73ms delay with pfer(), but clears the completion flag
// before it starts, which pfer() does not.
Commands modulationAccuracy()
{
    Commands c{"CALL:PDTCHannel:MCSCheme:EBPT MCS5P1", "SETup:EMACcuracy:COUNt:STATe 1", "SETup:EMACcuracy:COUNt:NUMBer 50",
               "SETup:EMACcuracy:CONTinuous 0", "SETup:EMACcuracy:TRIGger:SOURce PROTOCOL",
               "SETup:EMACcuracy:TRIGger:DELay -1.73ms", "INITiate:DONE:CLEAR"};
    append(c, cycle("INITiate:EMACcuracy:ON",
                    {"FETCh:EMACcuracy:FERRor:WORSt?", "FETCh:EMACcuracy:EVM:RMS?", "FETCh:EMACcuracy:OOFFset?",
                     "FETCh:EMACcuracy:INTegrity?"},
                    "INITiate:EMACcuracy:OFF"));
    return c;
}

// Source 2 on its second channel, burst 1 at the main level and burst 2 one offset below.
Commands source2Initialise()
{
    // The traffic channel moves to 46 while the BCH stays on 40, and 943 MHz is still the
    // frequency of channel 40. Burst 2 is reduced by 9 dB, from -21 to -30 dBm, so it is expected
    // at -10.
    return {"CALL:CELL:OPERating:MODE CW", "CALL:CELL:RFGenerator:FREQuency  943000000", "CALL:CELL:OPERating:MODE EBPT",
            "CALL:CELL:BAND PGSM", "CALL:PDTChannel:ARFCn 46", "CALL:CELL:BCH:ARFCn 40",
            "RFAN:CONTrol:MEASurement:FREQuency:AUTO 0", "RFANalyzer:MANual:MEASurement:FREQuency  943000000",
            "CALL:CELL:OPERating:MODE EBT", "CALL:PDTChannel:MSLOT:CONFIG D2U1", "CALL:CELL:POWer:AMPlitude -21.000",
            "CALL:PDTChannel:PREDuction:LEV1 0", "CALL:PDTChannel:PREDuction:LEV2 9.000",
            "RFANALyzer:CONTrol:POWer:AUTO 0", "RFANALyzer:CONTrol:MEASurement:FREQuency:AUTO 0",
            "RFANalyzer:MANual:POWer:SELected:SELected:BURST1 -1.000",
            "RFANalyzer:MANual:POWer:SELected:SELected:BURST2 -10.000", "PL13:STATES:RFS2:LEVEL:RF ON",
            "PL13:STATES:RFS1:LEVEL:RF OFF"};
}

// The band as the test window runs it (source 1 with its first configuration, then source 2).
Commands expectedBand()
{
    // The order must follow the calls in TrafficOfABandIsPinned. Source 2 runs its measurements in
    // another order than source 1, with the GMSK power last, and with a count of 1.
    Commands c = source1Initialise();
    append(c, thresholdSearch());
    append(c, source1CwPowers());
    append(c, source2CwPower());
    append(c, configuration(0));
    append(c, gmskPower("50", "1.772ms"));
    append(c, pfer("50"));
    append(c, pvt("50", "1.772ms"));
    append(c, epskPower());
    append(c, modulationAccuracy());
    append(c, source2Initialise());
    append(c, pfer("1"));
    append(c, pvt("1", "0"));
    append(c, gmskPower("1", "0"));
    return c;
}

// What went to the test set, without the error-queue query that follows every checked command
// and with each completion poll counted once (how often it is asked depends on the timing).
Commands sent(const testing_support::TestBench& t, bool* everyCommandChecked)
{
    // For example, the writes "INITiate:TXPower:ON", "SYSTEM:ERR?", "INIT:DONE?", "INIT:DONE?",
    // "FETCh:TXPower:POWer?" become the first, one poll and the fetch, and the flag stays true.
    Commands commands;
    // Takes what was written to the test set's address; traffic to other instruments on the bench
    // is left out.
    const Commands writes = t.writes(testing_support::kTestSetAddress);
    *everyCommandChecked = true;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::string& w = writes[i];
        if (w == "SYSTEM:ERR?")
            continue;
        // Compares with the last command kept, not the last one written, so polls separated by an
        // error query still fold into one. Polls of different measurements stay apart because a
        // start command lies between them.
        if ((w == "INIT:DONE?" || w == "SYSTem:SYNC?") && !commands.empty() && commands.back() == w)
            continue;
        // A query is exempt from the check: its reply already shows that it was understood.
        const bool query = w.find('?') != std::string::npos;
        // Looks at the raw list, where the error queries are still present. A command that is the
        // very last write has nothing after it and counts as unchecked.
        if (!query && (i + 1 == writes.size() || writes[i + 1] != "SYSTEM:ERR?"))
            *everyCommandChecked = false;
        commands.push_back(w);
    }
    return commands;
}

TEST(BurstwiseBand, TrafficOfABandIsPinned)
{
    sim::T530Config config = testing_support::burstwiseTestSet();
    // Simulated losses of synchronisation on source 2 are turned off, so that the pinned list does
    // not have to allow for them.
    config.burstQuality.source2SyncLosses = false;
    BurstwiseBench b(config);
    // Building the bench may already have caused traffic; the transcript is emptied so that the
    // comparison starts with the first call below.
    b.t.bench.transcript().clear();
    // The clock's waits are not emptied, so their number is noted and the tail after it compared
    // later.
    const std::size_t waitsBefore = b.t.clock.waits().size();

    clsPFERMeas pfer1(b.visaSession, b.settings);
    clsPVTMeas pvt1(b.visaSession, b.settings);
    clsModAcc modAcc(b.visaSession, b.settings);
    clsPFERMeas pfer2(b.visaSession, b.settings);
    clsPVTMeas pvt2(b.visaSession, b.settings);
    clsGmskPower gmsk1(b.visaSession, b.settings);
    clsEpskPower epsk1(b.visaSession, b.settings);
    clsGmskPower gmsk2(b.visaSession, b.settings);
    // These objects need no power levels and can be prepared at once. The expected list starts
    // with source1Initialise(), so preparing them must send nothing to the test set.
    pfer1.initMeas(4);
    pfer2.initMeas(1);
    pvt1.initMeas(4);
    pvt2.initMeas(1);
    modAcc.initMeas(4);

    b.prepareSource1(kPgsm);
    ASSERT_FALSE(b.setup.measureSource2CWPower(kPgsm));
    const PowerLevels& l = b.levels;
    // The power measurements are prepared this late because their levels exist only after the
    // threshold search and the CW measurements have run.
    gmsk1.initMeas(4, l.src1MainPower, l.src1Offset1CWPower, l.src1Offset2CWPower);
    epsk1.initMeas(4, l.src1MainPower, l.src1Offset1CWPower, l.src1Offset2CWPower);
    gmsk2.initMeas(1, l.src2MainPower, l.src1Offset1CWPower, l.src1Offset2CWPower);
    // Like the calls around it, this returns true on error, hence ASSERT_FALSE: after a failure
    // the rest of the traffic would mean little.
    ASSERT_FALSE(b.setup.setupConfiguration(0, kPgsm));
    ASSERT_FALSE(gmsk1.runMeas(b.vi, 0, kSource1));
    ASSERT_FALSE(pfer1.runMeas(b.vi, 0, kSource1));
    ASSERT_FALSE(pvt1.runMeas(b.vi, 0, kSource1));
    ASSERT_FALSE(epsk1.runMeas(b.vi, 0, kSource1));
    ASSERT_FALSE(modAcc.runMeas(b.vi, 0));
    ASSERT_FALSE(b.setup.initialiseSource(kSource2, kPgsm));
    ASSERT_FALSE(pfer2.runMeas(b.vi, 0, kSource2));
    ASSERT_FALSE(pvt2.runMeas(b.vi, 0, kSource2));
    ASSERT_FALSE(gmsk2.runMeas(b.vi, 0, kSource2));

    bool everyCommandChecked = false;
    const Commands actual = sent(b.t, &everyCommandChecked);
    const Commands expected = expectedBand();
    EXPECT_EQ(actual, expected);
    // The message for two long lists is shortened, so the loop names the first place where they
    // part. It runs to the shorter length; a list that is merely longer is caught by the
    // comparison above.
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "first difference at " << i << ": \"" << actual[i] << "\" where \"" << expected[i]
                          << "\" was expected";
            // One command missing or extra shifts all that follow, so further differences would
            // tell nothing new.
            break;
        }
    }
    EXPECT_TRUE(everyCommandChecked);
    // Source 2 settles for a second before its CW power is measured; nothing else waits.
    EXPECT_EQ(std::vector<std::int64_t>(b.t.clock.waits().begin() + static_cast<long>(waitsBefore), b.t.clock.waits().end()),
              std::vector<std::int64_t>{1000});
    // A command can match the pinned text and still be refused by the simulated test set, so
    // refusals are checked separately.
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

// Each procedure of the run, alone, from the state the run has reached when it starts.
struct ProcedureBench {
    explicit ProcedureBench(sim::T530Config config) : b(std::move(config)) {}

    // Must stay the first member: the measurement objects below are initialised from its session
    // and settings.
    BurstwiseBench b;
    clsPFERMeas pfer1{b.visaSession, b.settings};
    clsPVTMeas pvt1{b.visaSession, b.settings};
    clsModAcc modAcc{b.visaSession, b.settings};
    clsPFERMeas pfer2{b.visaSession, b.settings};
    clsPVTMeas pvt2{b.visaSession, b.settings};
    clsGmskPower gmsk1{b.visaSession, b.settings};
    clsEpskPower epsk1{b.visaSession, b.settings};
    clsGmskPower gmsk2{b.visaSession, b.settings};

    // Source 1 set up with its levels and CW powers, source 2's CW power, the objects made.
    void levelsKnown()
    {
        // The levels have to be measured before the last three initMeas calls, which take them as
        // arguments.
        b.prepareSource1(kPgsm);
        // A failed ASSERT leaves just this function; the caller carries on, and the test is marked
        // as failed.
        ASSERT_FALSE(b.setup.measureSource2CWPower(kPgsm));
        const PowerLevels& l = b.levels;
        pfer1.initMeas(4);
        pvt1.initMeas(4);
        modAcc.initMeas(4);
        pfer2.initMeas(1);
        pvt2.initMeas(1);
        gmsk1.initMeas(4, l.src1MainPower, l.src1Offset1CWPower, l.src1Offset2CWPower);
        epsk1.initMeas(4, l.src1MainPower, l.src1Offset1CWPower, l.src1Offset2CWPower);
        gmsk2.initMeas(1, l.src2MainPower, l.src1Offset1CWPower, l.src1Offset2CWPower);
    }
    // The three preparations build on each other: levelsKnown(), then this, then source2(). Each
    // brings the bench to the point where the run would start the next group of procedures.
    void configured()
    {
        levelsKnown();
        ASSERT_FALSE(b.setup.setupConfiguration(0, kPgsm));
    }
    void source2()
    {
        configured();
        ASSERT_FALSE(b.setup.initialiseSource(kSource2, kPgsm));
    }
};

// One row of the table below: how to reach the starting state, what to run, and the exact commands
// and waits that must result.
struct Procedure {
    const char* name;
    // May be empty, in which case the procedure starts on a newly built bench.
    std::function<void(ProcedureBench&)> before;
    std::function<bool(ProcedureBench&)> run;  // true on error
    // A function and not a finished list, so that it is built while the test runs:
    // delayCalibration() reads a reference file and holds a check of its own, neither of which
    // belongs in test registration.
    std::function<Commands()> expected;
    // In milliseconds and in order; an empty list demands that the procedure does not wait at all.
    std::vector<std::int64_t> waits;
    bool offReference = false;
};

class BurstwiseProcedure : public testing::TestWithParam<Procedure> {};

TEST_P(BurstwiseProcedure, TrafficIsPinned)
{
    const Procedure& p = GetParam();
    sim::T530Config config = testing_support::burstwiseTestSet();
    config.burstQuality.source2SyncLosses = false;
    // Starts the simulated test set with delays that differ from the references, so that the
    // calibration has something to correct and its writes can be pinned.
    if (p.offReference)
        config.bbgenDelays = sim::BbgenDelayContents::OffReference;
    ProcedureBench pb(config);
    // Calling an empty std::function throws, hence the test.
    if (p.before)
        p.before(pb);
    // Cleared after the preparation, which sends commands of its own that are pinned by other
    // rows.
    pb.b.t.bench.transcript().clear();
    const std::size_t waitsBefore = pb.b.t.clock.waits().size();
    EXPECT_FALSE(p.run(pb));
    bool everyCommandChecked = false;
    EXPECT_EQ(sent(pb.b.t, &everyCommandChecked), p.expected());
    const std::vector<std::int64_t>& waits = pb.b.t.clock.waits();
    EXPECT_EQ(std::vector<std::int64_t>(waits.begin() + static_cast<long>(waitsBefore), waits.end()), p.waits);
    EXPECT_TRUE(pb.b.t.rejected().empty()) << testing::PrintToString(pb.b.t.rejected());
}

// The calibration reads both tables of both sources before it writes, which makes 50 + 10 queries.
// It then writes settings and delays in two separate BEG/END pairs, stores them once and waits for
// completion: 126 commands in all.
Commands delayCalibration()
{
    const DelayReferences r = ReadDelayReferences(testing_support::runtimeDataFolder());
    Commands c;
    // The 25 settings form a 5 x 5 table counted row by row: entry 7 is row 7 / 5 = 1, column 7 %
    // 5 = 2.
    for (int s = 1; s <= 2; ++s)
        for (int i = 0; i < 25; ++i)
            c.push_back("PL13:CAL:DATA? 'tdma_bbgen_delay_setting" + std::to_string(s) + "'," + std::to_string(i / 5) + "," +
                        std::to_string(i % 5));
    for (int s = 1; s <= 2; ++s)
        for (int row = 0; row < 5; ++row)
            c.push_back("PL13:CAL:DATA? 'tdma_bbgen_data_delay" + std::to_string(s) + "'," + std::to_string(row) + ",0");
    c.push_back("PL13:CAL:BEG");
    // In the same order as the queries, so entry 15, "36", goes to row 3, column 0. Both sources
    // get the same values.
    const char* settings[25] = {"36", "60", "87", "84", "60", "36", "60", "87", "84", "60", "0", "0", "0",
                                "0",  "0",  "36", "60", "87", "0",  "0",  "0",  "0",  "0",  "0", "0"};
    for (int s = 1; s <= 2; ++s)
        for (int i = 0; i < 25; ++i)
            c.push_back("PL13:CAL:DATA 'tdma_bbgen_delay_setting" + std::to_string(s) + "'," + std::to_string(i / 5) + "," +
                        std::to_string(i % 5) + "," + settings[i]);
    append(c, {"PL13:CAL:END", "PL13:CAL:BEG"});
    // Kept as text because the notation matters: a stream's default format would turn 0.00003367
    // into 3.367e-05, and the command would no longer match.
    const char* delays[5] = {"0.000646098", "0", "0.00003367", "0.00003367", "0"};
    for (int s = 1; s <= 2; ++s)
        for (int row = 0; row < 5; ++row)
            c.push_back("PL13:CAL:DATA 'tdma_bbgen_data_delay" + std::to_string(s) + "'," + std::to_string(row) + ",0," +
                        delays[row]);
    append(c, {"PL13:CAL:END", "PL13:CAL:STOR", "SYSTem:SYNC?"});
    // Ties the literals above to the reference file: if its first delay changes, this fails too
    // and points to the reason.
    EXPECT_EQ(r.dataDelayTable[0], 0.000646098);
    return c;
}

// Makes the row for a single measurement, which is expected to cause no waits. The last argument
// chooses whether it starts from source 1 configured or from source 2 initialised.
Procedure measurement(const char* name, std::function<bool(ProcedureBench&)> run, std::function<Commands()> expected,
                      bool source2 = false)
{
    // The flag is captured by value, because the lambda is kept in the table long after this call
    // has returned.
    return {name, [source2](ProcedureBench& pb) { source2 ? pb.source2() : pb.configured(); }, std::move(run),
            std::move(expected), {}};
}

// The rows follow the order of a real run, with the delay calibration last. Each gets a bench of
// its own, so one failing procedure does not disturb the others.
INSTANTIATE_TEST_SUITE_P(
    Procedures, BurstwiseProcedure,
    testing::Values(
        Procedure{"Source1Initialise", nullptr, [](ProcedureBench& pb) { return pb.b.setup.initialiseSource(kSource1, kPgsm); },
                  source1Initialise, {}},
        Procedure{"ThresholdSearch", [](ProcedureBench& pb) { pb.b.setup.initialiseSource(kSource1, kPgsm); },
                  [](ProcedureBench& pb) { return pb.b.setup.findPowerThresholds(kPgsm); }, thresholdSearch, {}},
        Procedure{"Source1CwPowers",
                  [](ProcedureBench& pb) {
                      // The CW measurement takes its levels from the threshold search, so both
                      // steps have to run first.
                      pb.b.setup.initialiseSource(kSource1, kPgsm);
                      pb.b.setup.findPowerThresholds(kPgsm);
                  },
                  [](ProcedureBench& pb) { return pb.b.setup.measureSource1CWPowers(); }, source1CwPowers, {}},
        Procedure{"Source2CwPower", [](ProcedureBench& pb) { pb.b.prepareSource1(kPgsm); },
                  [](ProcedureBench& pb) { return pb.b.setup.measureSource2CWPower(kPgsm); }, source2CwPower, {1000}},
        Procedure{"Configuration0", [](ProcedureBench& pb) { pb.levelsKnown(); },
                  [](ProcedureBench& pb) { return pb.b.setup.setupConfiguration(0, kPgsm); }, [] { return configuration(0); }, {}},
        Procedure{"Configuration1", [](ProcedureBench& pb) { pb.levelsKnown(); },
                  [](ProcedureBench& pb) { return pb.b.setup.setupConfiguration(1, kPgsm); }, [] { return configuration(1); }, {}},
        Procedure{"Configuration2", [](ProcedureBench& pb) { pb.levelsKnown(); },
                  [](ProcedureBench& pb) { return pb.b.setup.setupConfiguration(2, kPgsm); }, [] { return configuration(2); }, {}},
        Procedure{"Configuration3", [](ProcedureBench& pb) { pb.levelsKnown(); },
                  [](ProcedureBench& pb) { return pb.b.setup.setupConfiguration(3, kPgsm); }, [] { return configuration(3); }, {}},
        measurement("Source1GmskPower", [](ProcedureBench& pb) { return pb.gmsk1.runMeas(pb.b.vi, 0, kSource1); },
                    [] { return gmskPower("50", "1.772ms"); }),
        measurement("Source1Pfer", [](ProcedureBench& pb) { return pb.pfer1.runMeas(pb.b.vi, 0, kSource1); },
                    [] { return pfer("50"); }),
        measurement("Source1Pvt", [](ProcedureBench& pb) { return pb.pvt1.runMeas(pb.b.vi, 0, kSource1); },
                    [] { return pvt("50", "1.772ms"); }),
        measurement("Source1EpskPower", [](ProcedureBench& pb) { return pb.epsk1.runMeas(pb.b.vi, 0, kSource1); }, epskPower),
        measurement("ModulationAccuracy", [](ProcedureBench& pb) { return pb.modAcc.runMeas(pb.b.vi, 0); }, modulationAccuracy),
        Procedure{"Source2Initialise", [](ProcedureBench& pb) { pb.configured(); },
                  [](ProcedureBench& pb) { return pb.b.setup.initialiseSource(kSource2, kPgsm); }, source2Initialise, {}},
        measurement("Source2Pfer", [](ProcedureBench& pb) { return pb.pfer2.runMeas(pb.b.vi, 0, kSource2); },
                    [] { return pfer("1"); }, true),
        measurement("Source2Pvt", [](ProcedureBench& pb) { return pb.pvt2.runMeas(pb.b.vi, 0, kSource2); },
                    [] { return pvt("1", "0"); }, true),
        measurement("Source2GmskPower", [](ProcedureBench& pb) { return pb.gmsk2.runMeas(pb.b.vi, 0, kSource2); },
                    [] { return gmskPower("1", "0"); }, true),
        Procedure{"DelayCalibration", nullptr,
                  [](ProcedureBench& pb) {
                      // The calibration reports trouble through an optional failure; has_value()
                      // turns that into the "true on error" the table expects.
                      return CalibrateBbgenDelays(pb.b.visaSession, pb.b.vi,
                                                  ReadDelayReferences(testing_support::runtimeDataFolder()))
                          .failure.has_value();
                  },
                  delayCalibration, {1000, 3000}, true}),
    testing_support::CaseName());

// Follows the correction state through a test: it is read first, switched off, and set back to 1
// by tidyUp().
TEST(BurstwiseProcedure, CorrectionsAreSwitchedOffAndPutBack)
{
    testing_support::SequenceBench s;
    s.b.t.bench.transcript().clear();
    s.sequence->prepareForTest(0);
    // This question goes to the test set as well, and is the second state query in the list
    // expected below.
    EXPECT_EQ(s.correctionState(), "0");
    EXPECT_FALSE(s.sequence->tidyUp());
    // The raw writes are compared here and not the output of sent(), so the error query after each
    // of the two settings is part of the expectation.
    const Commands writes = s.b.t.writes(testing_support::kTestSetAddress);
    EXPECT_EQ(writes, (Commands{"SYSTem:CORRection:STATE?", "SYSTem:CORRection:STATe 0", "SYSTEM:ERR?", "SYSTem:CORRection:STATe?",
                                "SYSTem:CORRection:STATe 1", "SYSTEM:ERR?"}));
}

}  // namespace
