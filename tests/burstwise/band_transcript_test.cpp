// The bus traffic of one band of the 8PSK verification, pinned command by command: the test set
// takes many spellings and models only some settings, so only this catches a command it accepts
// but that says something else (a trigger delay, a channel, an expected level, a count).
#include "burstwise/measurements.h"
#include "burstwise/power_meas.h"
#include "burstwise_bench.h"

#include <gtest/gtest.h>

namespace {

using namespace burstwise;
using testing_support::BurstwiseBench;
using testing_support::kPgsm;

using Commands = std::vector<std::string>;

void append(Commands& to, const Commands& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// One start, completion poll and fetch of a measurement.
Commands cycle(const std::string& start, const Commands& fetches, const std::string& stop)
{
    Commands commands{start, "INIT:DONE?"};
    append(commands, fetches);
    if (!stop.empty())
        commands.push_back(stop);
    return commands;
}

Commands cwPower(const std::string& level, const std::string& expected)
{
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

Commands burstPower(const Commands& settings)
{
    Commands commands = settings;
    append(commands, cycle("INIT:ETXPower:ON", {"FETCh:ETXPower:POWer?", "FETCh:ETXPower:INTegrity?"},
                           "INITiate:ETXPower:OFF"));
    return commands;
}

Commands gmskPower(const std::string& count, const std::string& delay)
{
    return burstPower({"CALL:PDTCHannel:MCSCheme:EBPT MCS4P1", "SETup:ETXPower:COUNt:STATe 1",
                       "SETup:ETXPower:CONTinuous 0", "SETup:ETXPower:TRIGger:SOURce EXTERNAL",
                       "CALL:MODulation:FORMAT:CONTROL:AUTO 0", "CALL:MODulation:FORMAT:MANUAL:BURST1 GMSK",
                       "CALL:MODulation:FORMAT:MANUAL:BURST2 GMSK", "INITiate:DONE:CLEAR",
                       "SETup:ETXPower:COUNt:NUMBer " + count, "SETup:ETXPower:TRIGger:DELay " + delay});
}

// The band as the test window runs it (source 1 with its first configuration, then source 2),
// with the bench's attenuator stepping to 10 dB at -21 dBm and to 20 dB at -31 dBm.
Commands expectedBand()
{
    Commands c{"CALL:CELL:OPERating:MODE EBPT",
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
    for (int level = -10; level >= -31; --level)
        append(c, {"CALL:CELL:POWer:AMPLitude " + std::to_string(level), "PL13:STATes:RFS1:LEVel:NORMal:ATTenuation?"});
    append(c, {"CALL:CELL:OPERating:MODE CW", "PL13:STATES:RFS2:LEVEL:RF OFF"});
    append(c, cwPower("-21.000", "-1.000"));
    append(c, cwPower("-30.000", "-10.000"));
    append(c, cwPower("-31.000", "-11.000"));
    append(c, {"CALL:OPER:MODE CW", "RFANalyzer:CONTrol:POWer:AUTO 0", "RFANalyzer:CONTrol:MEASurement:FREQuency:AUTO 0",
               "RFANalyzer:CW:EXPected:POWer -1.000", "PL13:STATes:RFS1:LEVel:RF OFF", "PL13:STATes:RFS2:LEVel:RF ON",
               "PL13:STATes:RFS2:DIGM:IQM OFF", "PL13:STATes:RFS2:FREQuency  943000000",
               "PL13:STATes:RFS2:LEVel:NORM:AMPL -21.000"});
    append(c, cwPower("-21.000", "-1.000"));
    // Configuration 0: burst 2 reduced by the first offset.
    append(c, {"CALL:CELL:OPERating:MODE EBPT", "CALL:PDTChannel:MSLOT:CONFIG D2U2", "CALL:CELL:POWer:AMPlitude -21.000",
               "CALL:PDTChannel:PREDuction:LEV1 0.000", "CALL:PDTChannel:PREDuction:LEV2 9.000",
               "RFANalyzer:CONTrol:POWer:AUTO 0", "RFANalyzer:CONTrol:MEASurement:FREQuency:AUTO 0",
               "RFANalyzer:MANual:POWer:Selected:Selected:BURSt1 -1.000",
               "RFANalyzer:MANual:POWer:Selected:Selected:BURSt2 -10.000", "RFANalyzer:MSLOt:MEASurement:BURSt 2",
               "CALL:TRIGGER:OUTPUT:FRAME:NIDLe:STATE ON", "PL13:STATes:RFS1:LEVel:RF ON",
               "PL13:STATES:RFS2:Level:RF OFF"});
    append(c, gmskPower("50", "1.772ms"));
    append(c, pfer("50"));
    append(c, pvt("50", "1.772ms"));
    append(c, burstPower({"CALL:PDTCHannel:MCSCheme:EBPT MCS5P1", "SETup:ETXPower:COUNt:STATe 1",
                          "SETup:ETXPower:COUNt:NUMBer 50", "SETup:ETXPower:CONTinuous 0",
                          "SETup:ETXPower:TRIGger:SOURce EXTERNAL", "SETup:ETXPower:TRIGger:DELay 1.772ms",
                          "SETup:ETXPower:SPECial 0", "CALL:MODulation:FORMAT:CONTROL:AUTO 0",
                          "CALL:MODulation:FORMAT:MANUAL:BURST1 EPSK", "CALL:MODulation:FORMAT:MANUAL:BURST2 EPSK",
                          "INITiate:DONE:CLEAR"}));
    append(c, {"CALL:PDTCHannel:MCSCheme:EBPT MCS5P1", "SETup:EMACcuracy:COUNt:STATe 1", "SETup:EMACcuracy:COUNt:NUMBer 50",
               "SETup:EMACcuracy:CONTinuous 0", "SETup:EMACcuracy:TRIGger:SOURce PROTOCOL",
               "SETup:EMACcuracy:TRIGger:DELay -1.73ms", "INITiate:DONE:CLEAR"});
    append(c, cycle("INITiate:EMACcuracy:ON",
                    {"FETCh:EMACcuracy:FERRor:WORSt?", "FETCh:EMACcuracy:EVM:RMS?", "FETCh:EMACcuracy:OOFFset?",
                     "FETCh:EMACcuracy:INTegrity?"},
                    "INITiate:EMACcuracy:OFF"));
    // Source 2 on its second channel, burst 1 at the main level and burst 2 one offset below.
    append(c, {"CALL:CELL:OPERating:MODE CW", "CALL:CELL:RFGenerator:FREQuency  943000000", "CALL:CELL:OPERating:MODE EBPT",
               "CALL:CELL:BAND PGSM", "CALL:PDTChannel:ARFCn 46", "CALL:CELL:BCH:ARFCn 40",
               "RFAN:CONTrol:MEASurement:FREQuency:AUTO 0", "RFANalyzer:MANual:MEASurement:FREQuency  943000000",
               "CALL:CELL:OPERating:MODE EBT", "CALL:PDTChannel:MSLOT:CONFIG D2U1", "CALL:CELL:POWer:AMPlitude -21.000",
               "CALL:PDTChannel:PREDuction:LEV1 0", "CALL:PDTChannel:PREDuction:LEV2 9.000",
               "RFANALyzer:CONTrol:POWer:AUTO 0", "RFANALyzer:CONTrol:MEASurement:FREQuency:AUTO 0",
               "RFANalyzer:MANual:POWer:SELected:SELected:BURST1 -1.000",
               "RFANalyzer:MANual:POWer:SELected:SELected:BURST2 -10.000", "PL13:STATES:RFS2:LEVEL:RF ON",
               "PL13:STATES:RFS1:LEVEL:RF OFF"});
    append(c, pfer("1"));
    append(c, pvt("1", "0"));
    append(c, gmskPower("1", "0"));
    return c;
}

// What went to the test set, without the error-queue query that follows every checked command
// and with each completion poll counted once (how often it is asked depends on the timing).
Commands sent(const testing_support::TestBench& t, bool* everyCommandChecked)
{
    Commands commands;
    const Commands writes = t.writes(testing_support::kTestSetAddress);
    *everyCommandChecked = true;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::string& w = writes[i];
        if (w == "SYSTEM:ERR?")
            continue;
        if (w == "INIT:DONE?" && !commands.empty() && commands.back() == w)
            continue;
        const bool query = w.find('?') != std::string::npos;
        if (!query && (i + 1 == writes.size() || writes[i + 1] != "SYSTEM:ERR?"))
            *everyCommandChecked = false;
        commands.push_back(w);
    }
    return commands;
}

TEST(BurstwiseBand, TrafficOfABandIsPinned)
{
    sim::T530Config config = testing_support::burstwiseTestSet();
    config.burstQuality.source2SyncLosses = false;
    BurstwiseBench b(config);
    b.t.bench.transcript().clear();
    const std::size_t waitsBefore = b.t.clock.waits().size();

    clsPFERMeas pfer1(b.visaSession, b.settings);
    clsPVTMeas pvt1(b.visaSession, b.settings);
    clsModAcc modAcc(b.visaSession, b.settings);
    clsPFERMeas pfer2(b.visaSession, b.settings);
    clsPVTMeas pvt2(b.visaSession, b.settings);
    clsGmskPower gmsk1(b.visaSession, b.settings);
    clsEpskPower epsk1(b.visaSession, b.settings);
    clsGmskPower gmsk2(b.visaSession, b.settings);
    pfer1.initMeas(4);
    pfer2.initMeas(1);
    pvt1.initMeas(4);
    pvt2.initMeas(1);
    modAcc.initMeas(4);

    b.prepareSource1(kPgsm);
    ASSERT_FALSE(b.setup.measureSource2CWPower(kPgsm));
    const PowerLevels& l = b.levels;
    gmsk1.initMeas(4, l.src1MainPower, l.src1Offset1CWPower, l.src1Offset2CWPower);
    epsk1.initMeas(4, l.src1MainPower, l.src1Offset1CWPower, l.src1Offset2CWPower);
    gmsk2.initMeas(1, l.src2MainPower, l.src1Offset1CWPower, l.src1Offset2CWPower);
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
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "first difference at " << i << ": \"" << actual[i] << "\" where \"" << expected[i]
                          << "\" was expected";
            break;
        }
    }
    EXPECT_TRUE(everyCommandChecked);
    // Source 2 settles for a second before its CW power is measured; nothing else waits.
    EXPECT_EQ(std::vector<std::int64_t>(b.t.clock.waits().begin() + static_cast<long>(waitsBefore), b.t.clock.waits().end()),
              std::vector<std::int64_t>{1000});
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

}  // namespace
