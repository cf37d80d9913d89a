/*
 * Sends a simulated T530 test set text commands and checks its replies, its refusals, its error
 * queue and the state behind them. Tests on the shared fixture go through ask and send, while
 * those needing a special configuration build their own TestBench, and the persistence test loads
 * benches from ini files. Time comes from a clock that the tests advance themselves, so reboots,
 * stores and power failures of many seconds pass without waiting. Calibration data exist as an
 * active copy, changed between cal:beg and cal:end, and a stored copy, changed by cal:stor. Checks
 * after a restart depend on which of the two was written.
 */
#include "platform/text.h"
#include "sim/bench_file.h"
#include "sim/t530.h"
#include "temp_folder.h"
#include "test_bench.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

// GoogleTest builds a new fixture for every test, so calibration data, the active application and
// queued errors do not carry over from one test to the next.
class T530Test : public testing::Test {
protected:
    // A query that gets no answer comes back as the text "<time-out>", so a test can compare a
    // missing reply like any other.
    std::string ask(const std::string& query, std::uint32_t timeoutMs = 2000)
    {
        return t.ask(kTestSetAddress, query, timeoutMs);
    }
    void send(const std::string& command) { t.send(kTestSetAddress, command); }

    // The bench must be declared before testSet: members are initialised in declaration order, and
    // the reference below is obtained by calling addTestSet on this bench.
    TestBench t;
    sim::T530& testSet = t.addTestSet(t530Config(4));
};

TEST_F(T530Test, AnswersTheIdentityQueriesInTheirReplyForms)
{
    EXPECT_EQ(ask("*opt?"), "002 RF Source 2,003 Omniloop");
    EXPECT_EQ(ask("pl13:latc:rfint:eeprom:fwv:hwi?"), "9");
    // The module index asked for, 12, is repeated as the first field of the reply.
    EXPECT_EQ(ask("pl13:vers:mod:data? 12"), "12,\"RF Interface\",5063061811,US412300123456,9,9");
    EXPECT_EQ(ask("pl13:vers:calf:coun?"), "7");
    EXPECT_EQ(ask("pl13:vers:calf:name? 1"), "\"rfsrc1_aux_level_sys_loss\"");
    EXPECT_EQ(ask("syst:curr:ta:mod?"), "\"K3101A\"");
    EXPECT_EQ(ask("syst:appl:curr:rev?"), "\"A.10.60\"");
    EXPECT_EQ(ask("SYST:APPL:CAT:REV? 'CDMA 2000 Mobile Test'"), "\"A.07.20\"");
    // For this name the query still replies, and the check below shows that it does not count as a
    // rejected command.
    EXPECT_EQ(ask("SYST:APPL:CAT:REV? 'AMPS/136 Mobile Test'"), "\"\"");
    EXPECT_TRUE(t.rejected().empty());
}

TEST_F(T530Test, CatalogueIndexOutOfRangeGivesNoReplyAndAnError)
{
    // The count query above answers 7 and index 7 is already refused, so indices stop at 6.
    EXPECT_EQ(ask("pl13:vers:calf:name? 7", 500), "<time-out>");
    EXPECT_EQ(ask("syst:err?"), "-222,\"Data out of range\"");
}

TEST_F(T530Test, SelectedApplicationBecomesActiveAfterTheReboot)
{
    // This query also acts: it makes the selection and replies 0 when it is accepted, 1 when it is
    // refused. The path carries the model and the revision, with A.07.20 written as A_07_20.
    EXPECT_EQ(ask("PL13:STAT:MISC:STAT:SEL:TA? '/ide0/TAS/K3103B/A_07_20/RELEASE.CFG'"), "0");
    EXPECT_EQ(ask("syst:curr:ta:mod?"), "\"K3101A\"");  // nothing changes before the reboot
    send("pl13:inst:reboot");
    EXPECT_FALSE(testSet.onBus());
    // The two advances add up to exactly rebootMs: still off the bus 10 ms before the end, back
    // once the full time has passed.
    t.clock.advance(testSet.config().rebootMs - 10);
    EXPECT_FALSE(testSet.onBus());
    t.clock.advance(10);
    EXPECT_TRUE(testSet.onBus());
    EXPECT_EQ(ask("syst:curr:ta:mod?"), "\"K3103B\"");
    EXPECT_EQ(testSet.reboots(), 1);
}

// Each family of applications has its own measurements: in another application the test set does
// not know them, so a test run in the wrong application measures nothing.
TEST(T530Applications, MeasureOnlyInTheirOwnFamily)
{
    struct Case {
        const char* application;
        const char* measurement;
        bool known;
    };
    // The table holds both directions: init:wwq is unknown to K3103B but known to K3104A, and
    // init:dap the other way round. A simulator that accepted or refused everything would fail
    // some of the rows.
    for (const Case& c : {Case{"K3103B", "init:dap", true}, Case{"K3103B", "init:wqu", true},
                          Case{"K3103B", "init:wwq", false}, Case{"K3104A", "init:dap", false},
                          Case{"K3104A", "init:cpow", false}, Case{"K3104A", "init:wwq", true},
                          Case{"K3101A", "rfan:man:pow:dig2000 0", false}, Case{"K3101A", "rfan:man:pow:fdd 0", false}}) {
        SCOPED_TRACE(std::string(c.application) + " " + c.measurement);
        TestBench t;
        // The application is set in the configuration before the test set is added, so no
        // selection and reboot are needed for each case.
        sim::T530Config config = t530Config(4);
        config.activeTestApplication = c.application;
        t.addTestSet(config);
        t.send(kTestSetAddress, c.measurement);
        // A known command must leave the rejected list empty and an unknown one must leave an
        // entry, so one comparison serves both kinds of row.
        EXPECT_EQ(t.rejected().empty(), c.known) << testing::PrintToString(t.rejected());
    }
}

TEST_F(T530Test, SelectionOfAnApplicationNotInstalledIsRefused)
{
    // The revision counts as well as the model: the same path with A_07_20 is accepted in the
    // reboot test, with A_07_10 it is refused.
    EXPECT_EQ(ask("PL13:STAT:MISC:STAT:SEL:TA? '/ide0/TAS/K3103B/A_07_10/RELEASE.CFG'"), "1");
    EXPECT_EQ(ask("PL13:STAT:MISC:STAT:SEL:TA? '/ide0/TAS/K3102A/__/RELEASE.CFG'"), "1");
}

TEST_F(T530Test, CalibrationDataAreWrittenInBothDialectsWithinATransaction)
{
    const std::string file = "rfsrc1_aux_level_sys_loss";
    // The date, the highest row and even an end without a begin are accepted outside a
    // transaction; the empty rejected list further down confirms it. Only the data writes need
    // cal:beg first.
    send("pl13:cal:date '" + file + "', 12/13/2026");
    send("pl13:cal:file:max:row '" + file + "',1");
    send("pl13:cal:end");
    send("pl13:cal:beg");
    send("pl13:cal:data '" + file + "',0,0,1000000000");
    // The arguments after the file name are row, column and value. Row 1 is allowed because the
    // highest row was set to 1 above.
    send("pl13:cal:data '" + file + "',1,3,-0.050000000");
    send("pl13:cal:end");
    send("PL13:CAL:BEG");
    // The second dialect has upper case, extra spaces and no leading zero. Its .5 reads back as
    // 0.5, just as -0.050000000 reads back as -0.05, so the value is kept as a number and not as
    // the text sent.
    send("PL13:CAL:DATA '" + file + "',  0,  4, .5");
    send("PL13:CAL:END");
    EXPECT_EQ(ask("pl13:cal:file:max:row? '" + file + "'"), "1");
    EXPECT_EQ(ask("pl13:cal:date? '" + file + "'"), "\"12/13/2026\"");
    EXPECT_EQ(ask("pl13:cal:data? '" + file + "',0,0"), "1000000000");
    EXPECT_EQ(ask("pl13:cal:data? '" + file + "',1,3"), "-0.05");
    EXPECT_EQ(ask("pl13:cal:data? '" + file + "',0,4"), "0.5");
    EXPECT_TRUE(t.rejected().empty());

    // Outside a transaction, past the highest row, or into a file the test set lacks: refused.
    send("pl13:cal:data '" + file + "',0,1,1");
    // The begin opens a transaction so that the next two writes fail for their own reasons, the
    // row and the file name, and not for the lack of a transaction.
    send("pl13:cal:beg");
    send("pl13:cal:data '" + file + "',2,1,1");
    send("pl13:cal:data 'no_such_file',0,1,1");
    EXPECT_EQ(t.rejected().size(), 3u);
    // The queue gives the oldest error first and each query removes one, so the codes come in the
    // order of the three refused writes.
    EXPECT_EQ(ask("syst:err?"), "-221,\"Settings conflict\"");
    EXPECT_EQ(ask("syst:err?"), "-222,\"Data out of range\"");
    EXPECT_EQ(ask("syst:err?"), "-224,\"Illegal parameter value\"");
}

TEST_F(T530Test, StoreTakesItsTimeAndSyncSaysWhenItIsDone)
{
    // The colon after each semicolon returns to the root of the command tree, so each full header
    // is read from the top and not below the previous one.
    send("pl13:cal:beg;:pl13:cal:data 'rfsrc1_level_sys_loss',0,1,0.5;:pl13:cal:end");
    send("pl13:cal:stor");
    int polls = 0;
    // Nothing here advances the clock directly; the queries themselves use up the time that the
    // store needs.
    while (ask("syst:sync?") != "1")
        ++polls;
    EXPECT_GT(polls, 10);  // a poll without pauses still ends: every query costs instrument time
    EXPECT_GE(t.clock.nowMs(), testSet.config().storeMs);
    // This reads the stored copy, since the active copy had the value before the store began.
    EXPECT_DOUBLE_EQ(testSet.calibrationFiles().stored("rfsrc1_level_sys_loss").rows[0][1], 0.5);
}

TEST_F(T530Test, PowerCycleLosesWhatWasNotStored)
{
    send("pl13:cal:beg;:pl13:cal:data 'rfsrc1_level_sys_loss',0,1,0.5;:pl13:cal:end");
    // Taken after the write but before any store, so it is still the old value, the one that must
    // return after the power failure.
    const double stored = testSet.calibrationFiles().stored("rfsrc1_level_sys_loss").rows[0][1];
    // The fault strikes once, at the next *cls, and keeps the test set away for 20000 ms; the
    // advance of 21000 ms below outlasts it.
    t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::PowerCycle, .header = "*cls", .times = 1, .delayMs = 20000});
    EXPECT_EQ(t.send(kTestSetAddress, "*cls"), visa::VI_ERROR_NLISTENERS);
    t.clock.advance(21000);
    EXPECT_EQ(ask("pl13:cal:data? 'rfsrc1_level_sys_loss',0,1"), platform::formatRoundTrip(stored));

    // A store cut short by the power is lost too.
    send("pl13:cal:beg;:pl13:cal:data 'rfsrc1_level_sys_loss',0,1,0.5;:pl13:cal:end;:pl13:cal:stor");
    // The power fails with no sync poll and no clock advance after cal:stor, so the store is still
    // under way.
    t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::PowerCycle, .header = "*cls", .times = 1, .delayMs = 20000});
    t.send(kTestSetAddress, "*cls");
    t.clock.advance(21000);
    EXPECT_EQ(ask("pl13:cal:data? 'rfsrc1_level_sys_loss',0,1"), platform::formatRoundTrip(stored));
}

TEST(T530Omniloop, AFileDeliveredEmptyIsValidOnlyOnceWrittenWhole)
{
    TestBench t;
    sim::T530Config config = t530Config(4);
    // Validity needs all 20 cells. The first transaction writes one and the file stays invalid;
    // the second writes rows 0 to 9 with columns 0 and 1.
    config.omniloop.invalidCalFiles = {"ri_aux_out_cable"};  // 10 rows of 2 values
    t.addTestSet(config);
    const auto status = [&t] { return t.ask(kTestSetAddress, "pl13:cal:data:stat? 'ri_aux_out_cable'"); };
    EXPECT_EQ(status(), "INVALID_DATA");
    t.send(kTestSetAddress, "pl13:cal:beg;:pl13:cal:data 'ri_aux_out_cable',0,0,1;:pl13:cal:end");
    EXPECT_EQ(status(), "INVALID_DATA");
    std::string whole = "pl13:cal:beg";
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 2; ++column)
            whole += ";:pl13:cal:data 'ri_aux_out_cable'," + std::to_string(row) + "," + std::to_string(column) + ",1";
    t.send(kTestSetAddress, whole + ";:pl13:cal:end");
    EXPECT_EQ(status(), "VALID_DATA");
    // Not stored: a restart brings back the invalid file.
    t.send(kTestSetAddress, "pl13:inst:reboot");
    t.clock.advance(100000);
    EXPECT_EQ(status(), "INVALID_DATA");
    EXPECT_TRUE(t.rejected().empty());
}

TEST(T530Omniloop, InternalCalibrationsTakeTheirTimeAndAnswer)
{
    TestBench t;
    sim::T530Config config = t530Config(1);  // no RF Source 2
    // The configured result comes back as the reply +1, and the calibration file belonging to it
    // is then marked invalid.
    config.omniloop.iqCalResult = 1;
    t.addTestSet(config);
    const std::int64_t start = t.clock.nowMs();
    // The calibration takes iqCalMs of bench time before it answers, so these queries get a far
    // longer time-out than the usual one.
    EXPECT_EQ(t.ask(kTestSetAddress, "cal:iq1?", 200000), "+1");
    EXPECT_GE(t.clock.nowMs() - start, config.iqCalMs);
    EXPECT_EQ(t.ask(kTestSetAddress, "pl13:cal:data:stat? 'vect_out_iq_cal1'"), "INVALID_DATA");
    EXPECT_EQ(t.ask(kTestSetAddress, "cal:iq2?", 200000), "<time-out>");  // no second source
    EXPECT_EQ(t.ask(kTestSetAddress, "syst:err?"), "-241,\"Hardware missing\"");
    t.send(kTestSetAddress, "*cls");
    EXPECT_EQ(t.ask(kTestSetAddress, "cal:dap?", 200000), "+0");
    EXPECT_EQ(t.ask(kTestSetAddress, "cal:cpow?", 200000), "+0");
}

TEST(T530State, StoredDataAndTheActiveApplicationSurviveANewBench)
{
    TempFolder folder;
    const std::string testSet = std::string("[GPIB0::14::INSTR]\nType = T530\n") +
                                "Identity = Vantor Instruments,T5300A,US1,A.10.60\n" +
                                "CalFile = rfsrc1_level_sys_loss\n" +
                                "TestApplication = K3101A, A.10.60, GSM Mobile Test\n" +
                                "TestApplication = K3103B, A.07.20, CDMA 2000 Mobile Test\n";
    const auto benchFile = folder.write("Bench.ini", "[Bench]\nSeed = 3\n\n" + testSet);
    // The clock lives outside the benches and is shared by them, so time runs on from one bench to
    // the next.
    platform::ManualClock clock;
    {
        // The block destroys the first bench before the next is loaded, so that one can know the
        // data only from what was kept on disk.
        sim::SimVisa visa(sim::loadBench(benchFile, clock));
        sim::SimBench& bench = visa.bench();
        // These writes go straight to the bench, so the line end is added here; raw reads likewise
        // return the reply with its newline.
        const auto send = [&](const std::string& message) { bench.write(kTestSetAddress, message + "\n", 2000); };
        send("pl13:cal:beg;:pl13:cal:data 'rfsrc1_level_sys_loss',2,5,1.25;:pl13:cal:end;:pl13:cal:stor");
        clock.advance(5000);  // the store is done before the reboot
        send("pl13:latc:fpan:eeprom:serial_num 'US1234567890'");
        send("PL13:STAT:MISC:STAT:SEL:TA? '/ide0/TAS/K3103B/A_07_20/RELEASE.CFG'");
        send("pl13:inst:reboot");
        clock.advance(120000);
        send("*cls");  // the test set is back with the new application
        EXPECT_TRUE(bench.rejectedCommands().empty());
    }
    ASSERT_TRUE(std::filesystem::exists(folder.path() / "Bench.state"));

    sim::SimVisa again(sim::loadBench(benchFile, clock));
    const auto* restarted = dynamic_cast<const sim::T530*>(again.bench().find(kTestSetAddress));
    EXPECT_EQ(restarted->activeTestApplication().model, "K3103B");
    // Row 2, column 5 is the cell written as 1.25 in the first bench, now found in the active copy
    // of the second.
    EXPECT_DOUBLE_EQ(restarted->calibrationFiles().active("rfsrc1_level_sys_loss").rows[2][5], 1.25);
    std::string reply;
    again.bench().write(kTestSetAddress, "pl13:latc:fpan:eeprom:serial_num?\n", 2000);
    again.bench().read(kTestSetAddress, &reply, 2000);
    EXPECT_EQ(reply, "US1234567890\n");

    // A restart under way when the bench closes is over when it starts again: the test set comes
    // back with the application it was restarting into.
    again.bench().write(kTestSetAddress, "PL13:STAT:MISC:STAT:SEL:TA? '/ide0/TAS/K3101A/A_10_60/RELEASE.CFG'\n", 2000);
    again.bench().read(kTestSetAddress, &reply, 2000);
    again.bench().write(kTestSetAddress, "pl13:inst:reboot\n", 2000);
    sim::SimVisa afterRestart(sim::loadBench(benchFile, clock));
    EXPECT_EQ(dynamic_cast<const sim::T530*>(afterRestart.bench().find(kTestSetAddress))->activeTestApplication().model,
              "K3101A");

    // A bench set to start clean ignores what was stored.
    folder.write("Clean.ini", "[Bench]\nSeed = 3\nCleanState = yes\nState = Bench.state\n\n" + testSet);
    sim::SimVisa clean(sim::loadBench(folder.path() / "Clean.ini", clock));
    EXPECT_EQ(dynamic_cast<const sim::T530*>(clean.bench().find(kTestSetAddress))->activeTestApplication().model,
              "K3101A");
}

}  // namespace

namespace {

// The down-converter's gain in its calibration table: the modulated format adds its own step to
// the gain a CW calibration measures; switched off, the table is the CW one.
TEST_F(T530Test, DownConverterTableCarriesTheModulatedFormatsStepOnlyInThatFormat)
{
    const sim::BenchTruth& truth = t.bench.signalModel().truth();
    send("rfan:man:meas:freq 1960 MHz");
    // Sets the format, then takes the gain as field 1 minus field 9 of the 12 in the reply. A
    // missing field makes at() throw, while text that is not a number counts as 0 and fails the
    // comparison.
    const auto tableGain = [this](const char* format) {
        send(std::string("pl13:stat:ddc:cal:form ") + format);
        const std::vector<std::string> fields = platform::split(ask("pl13:stat:ddc:cal:tpt?"), ',');
        EXPECT_EQ(fields.size(), 12u);
        return platform::parseDecimal(fields.at(1)).value_or(0) - platform::parseDecimal(fields.at(9)).value_or(0);
    };
    EXPECT_NEAR(tableGain("CW"), truth.ddcGainDb(1960e6), 1e-4);
    EXPECT_NEAR(tableGain("OFF"), truth.ddcGainDb(1960e6), 1e-4);
    EXPECT_NEAR(tableGain("ON"), truth.ddcGainDb(1960e6) + truth.ddcModulatedFormatGainDb(), 1e-4);
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
}

// A source switched off with its service command stays off when a call setting sets the cell's
// power, as the instrument keeps its RF state; switched on again, the cell power brings it back.
TEST_F(T530Test, CellPowerKeepsTheServiceRfState)
{
    // Reads the signal model itself, so the test sees whether the source really radiates and not
    // what the instrument reports.
    const auto sourceOn = [this] { return t.bench.signalModel().source(1).on; };
    send("pl13:stat:rfs1:lev:rf off");
    send("call:pow:ampl:dig2000 -50");
    EXPECT_FALSE(sourceOn());
    send("call:pow:ampl:cw -50");
    EXPECT_FALSE(sourceOn());
    // Switching the RF state on is followed by a new cell power before the source is checked, as
    // it is the power setting that brings the source back.
    send("pl13:stat:rfs1:lev:rf on");
    send("call:pow:ampl:dig2000 -50");
    EXPECT_TRUE(sourceOn());
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
}

}  // namespace
