// The bus traffic of the Option 003 tests, pinned command by command with its waits: the test set
// takes many spellings and models only some settings, so only this catches a command it accepts
// that says something else.
#include "case_name.h"
#include "option003/test_tables.h"
#include "opt003_bench.h"
#include "platform/text.h"
#include "shell/ta_switch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using testing_support::kPowerMeterAddress;
using testing_support::Opt003Bench;
using testing_support::runtimeDataFolder;

// Builds what a run should send and how long it should wait. The methods append, so they must be
// called in the order in which the run does its tests. Commands and waits are kept in two lists
// and compared separately: a wait with the wrong length or order is caught, but not one that moved
// between two other commands.
struct ExpectedPass {
    // A run first notes the application it found, to offer it back should it leave another.
    std::vector<std::string> commands{"TS syst:curr:ta:mod?"};
    // In milliseconds, in the order in which the run asks for them.
    std::vector<std::int64_t> waits;

    // The prefixes must be those that sent() puts before the recorded writes.
    void ts(const std::string& c) { commands.push_back("TS " + c); }
    void pm(const std::string& c) { commands.push_back("PM " + c); }
    void ts(std::initializer_list<const char*> list)
    {
        for (const char* c : list)
            ts(std::string(c));
    }

    void pathLoss()
    {
        // The loopback setting goes on and off 25 times before the reset, with a wait only after
        // switching on: 50 commands and 5 seconds of waiting.
        for (int i = 0; i < 25; ++i) {
            ts("pl13:latc:rfint:loopback 1");
            waits.push_back(200);
            ts("pl13:latc:rfint:loopback 0");
        }
        // The comparison goes by position and exact text, so neither the order nor the spelling of
        // these settings may be tidied here unless the program's commands change too.
        ts({"*rst", "*opc?", "pl13:meas:acc all", "pl13:stat:rfs2:lev:rf off", "pl13:latc:rfint:path:source1 1",
            "pl13:latc:rfint:loopback 1", "call:oper:mode cw", "rfan:cont:meas:freq:auto off", "rfan:cont:upl:freq:auto off",
            "rfan:cont:pow:auto off", "call:cont:down:freq:auto off", "set:dap:cont 0", "set:dap:tim:stat 0",
            "set:dap:tim:time 1", "set:dap:coun:stat 1", "set:dap:coun:numb 10", "set:dap:spec 550"});
        for (const char* f : {"400", "500", "800", "900", "1000", "1800", "1900", "2000", "2200"}) {
            const std::string mhz = std::string(" ") + f + " mhz";
            ts("rfan:man:upl:freq" + mhz);
            ts("rfan:man:meas:freq" + mhz);
            ts("rfan:cw:exp:pow 0 dbm");
            ts("call:rfg:freq" + mhz);
            // The level stays open as "*" because the second and third readings use a level
            // computed from the reading before, which varies with the simulated path. sent()
            // replaces the recorded levels with the same text.
            for (int reading = 0; reading < 3; ++reading)
                ts({"call:pow:ampl * dbm", "init:dap", "fetch:dap?"});
        }
        ts("pl13:stat:rfio:rfs:dest s1s2_rfinout");
    }

    // The slow and fast tests share one sequence. They differ in the cell's rcon, the table, the
    // length of the wait in each row and the handling of set:dap:spec, which the slow test sets
    // once and the fast test changes twice in a row.
    void detector(bool slow)
    {
        pm("*rst");
        pm("conf def, 4");
        ts({"*rst", "*opc?", "pl13:stat:rfs2:lev:rf off", "call:oper:mode d2kt"});
        ts(slow ? "call:cell:rcon f3r3" : "call:cell:rcon f1r1");
        // The count is switched on with coun:state here and with coun:stat in the other set-ups.
        // Both spellings are compared as text, so they must stay different.
        ts({"rfan:cont:meas:freq:auto off", "rfan:cont:upl:freq:auto off", "rfan:cont:pow:auto off",
            "call:cont:down:freq:auto off", "call:sch:stat off", "call:sync:stat off", "call:pag:stat off",
            "call:fch:stat off", "call:pil:lev 0", "pl13:stat:call:cell:mod:type is95_rev", "set:dap:cont 0",
            "set:dap:tim:stat 0", "set:dap:tim:time 1", "set:dap:coun:state 1", "set:dap:coun:numb 10"});
        if (slow)
            ts("set:dap:spec 550");
        // The rows come through the program's own table reader, so the expected commands follow
        // the table's contents instead of repeating them. An edited frequency or level therefore
        // needs no change here.
        const option003::TestTableRead table = option003::ReadTestTable(
            runtimeDataFolder(), slow ? option003::TestTableId::SlowDetectorPower : option003::TestTableId::FastDetectorPower);
        // On failure this returns from detector() alone. The caller goes on with a short list, so
        // a command mismatch is reported as well.
        ASSERT_TRUE(table.ok) << table.error;
        for (const option003::TestTableRow& row : table.table.rows) {
            const std::string& f = row.fields[0];
            const std::string& e = row.fields[1];
            // Levels above -9 dBm get the extra sec_b setting: -8 does, -9 does not. A field that
            // cannot be read as a number counts as 0 and so gets it too.
            const bool sectionB = platform::parseDecimal(e).value_or(0) > -9;
            ts("rfan:man:upl:freq " + f + " mhz");
            ts("rfan:man:meas:freq " + f + " mhz");
            ts("rfan:man:pow:dig2000 " + e + " dbm");
            ts("call:rfg:freq " + f + " mhz");
            // Both path settings go to 0 while the power meter reads and return to 1 before the
            // analyzer does. The sec_b setting likewise applies to the meter's readings and is
            // taken back before the analyzer's.
            ts({"call:pow:ampl * dbm", "pl13:latc:rfint:path:source1 0", "pl13:latc:rfint:loopback 0"});
            if (sectionB)
                ts("pl13:latc:atten1:sec_b 5");
            // A row takes four readings: the power meter with iqm off and on, then the analyzer
            // with iqm off and on. The order is the same for both instruments, so the readings
            // pair up.
            ts("pl13:stat:rfs1:digm:iqm off");
            // This is the only wait in a row; the later switches of iqm and path have none.
            waits.push_back(slow ? 100 : 1000);
            pm("freq " + f + " mhz");
            pm("init");
            pm("fetc?");
            ts("pl13:stat:rfs1:digm:iqm on");
            pm("init");
            pm("fetc?");
            ts({"pl13:latc:rfint:path:source1 1", "pl13:latc:rfint:loopback 1"});
            // The fast test takes its iqm-off reading with spec 104 and its iqm-on reading with
            // 105, so the setting has to be sent again in the next row.
            if (!slow)
                ts("set:dap:spec 104");
            if (sectionB)
                ts("pl13:latc:atten1:sec_b 0");
            ts({"pl13:stat:rfs1:digm:iqm off", "init:dap", "fetch:dap?", "pl13:stat:rfs1:digm:iqm on"});
            if (!slow)
                ts("set:dap:spec 105");
            ts({"init:dap", "fetch:dap?"});
        }
        ts("pl13:stat:rfio:rfs:dest s1_srcout");
    }

    // The later tests, with every path-loss factor kKnownFactor so the levels they compute are
    // known here.
    static constexpr float kKnownFactor = 20;

    // Unlike detector(), this returns a value, and ASSERT_TRUE may only be used in a function
    // returning void. A table that cannot be read is therefore reported by EXPECT_TRUE and the
    // method still returns the rows it has.
    static std::vector<option003::TestTableRow> rows(option003::TestTableId id)
    {
        const option003::TestTableRead table = option003::ReadTestTable(runtimeDataFolder(), id);
        EXPECT_TRUE(table.ok) << table.error;
        return table.table.rows;
    }

    // The source level is the wanted level less the path-loss factor: "-15" gives -35 with the
    // factor of 20. The number of digits matters because commands are compared as text; levels
    // formed in other methods use 15 digits instead of 7.
    static std::string level(const std::string& wanted)
    {
        return platform::formatGeneral(platform::parseDecimal(wanted).value_or(0) - kKnownFactor, 7);
    }

    void demodPowerAccuracy()
    {
        ts({"*rst", "*opc?", "pl13:stat:rfs2:lev:rf off", "call:cell:oper:mode d2kt", "call:cont:down:freq:auto off",
            "rfan:cont:meas:freq:auto off", "rfan:cont:upl:freq:auto off", "rfan:cont:pow:auto off", "call:cell:rcon f3r3",
            "pl13:latc:rfint:path:source1 1", "pl13:latc:rfint:loopback 1", "pl13:stat:rfs1:digm:iqm off",
            "set:dap:cont 0", "set:dap:tim:stat 0", "set:dap:tim:time 1", "set:dap:coun:stat 1", "set:dap:coun:numb 10",
            "pl13:stat:ddc:cal:form cw", "pl13:stat:meas:cpow:cal:gfor off", "set:cpow:msp fast", "set:cpow:cont 0",
            "set:cpow:tim:stat 0", "set:cpow:tim:time 1", "set:cpow:coun:stat 1", "set:cpow:coun:numb 10"});
        // No command for the rfio destination follows this loop; the other tests here all end
        // their measurements with one.
        for (const option003::TestTableRow& row : rows(option003::TestTableId::DemodPowerAccuracy)) {
            const std::string& f = row.fields[0];
            // The ".02" is joined on as text, which works for a frequency written without a
            // decimal point: 800 becomes 800.02.
            ts("rfan:man:upl:freq " + f + ".02 mhz");
            ts("rfan:man:meas:freq " + f + ".02 mhz");
            // The level goes out without a unit here, while the other tests add dbm to this
            // command.
            ts("rfan:man:pow:dig2000 " + row.fields[1]);
            ts("call:rfg:freq " + f + ".02 mhz");
            ts("call:pow:ampl " + level(row.fields[1]) + " dbm");  // below -30 dBm: the channel power
            ts("pl13:stat:rfs1:lev:rf on");
            waits.push_back(100);
            ts({"init:cpow", "fetc:cpow?"});
            // Only the two analyzer frequencies return to the table's value. call:rfg:freq is not
            // sent again, so the source stays 0.02 MHz higher for the queries that follow.
            ts("rfan:man:upl:freq " + f + " mhz");
            ts("rfan:man:meas:freq " + f + " mhz");
            ts({"pl13:stat:ddc:cal:tpt?", "pl13:link:hwi:func? 1, 4, 11, 4000000, 4000000, 0", "pl13:stat:rfs1:lev:rf on"});
            // Ten queries run with the rfs1 level on and ten after it is switched off. The later
            // ten repeat the arguments of the single query sent just before this loop.
            for (int i = 0; i < 10; ++i)
                ts("pl13:link:hwi:func? 1, 2, 9, 4020000, 4020000, 0");
            ts("pl13:stat:rfs1:lev:rf off");
            for (int i = 0; i < 10; ++i)
                ts("pl13:link:hwi:func? 1, 4, 11, 4000000, 4000000, 0");
        }
    }

    void demodFormatFactor()
    {
        // This set-up switches the dap timer on with a time of 5; the other dap set-ups leave it
        // off with a time of 1.
        ts({"*rst", "*opc?", "pl13:stat:rfs2:lev:rf off", "call:cell:oper:mode d2kt", "call:cont:down:freq:auto off",
            "call:sch:stat off", "call:sync:stat off", "call:pag:stat off", "call:fch:stat off", "call:pil:stat on",
            "call:pil:lev 0 db", "pl13:stat:call:cell:mod:type is95_rev", "rfan:cont:meas:freq:auto off",
            "rfan:cont:upl:freq:auto off", "rfan:cont:pow:auto off", "pl13:latc:rfint:path:source1 1",
            "pl13:latc:rfint:loopback 1", "set:dap:cont 0", "set:dap:tim:stat 1", "set:dap:tim:time 5",
            "set:dap:coun:stat 1", "set:dap:coun:numb 10", "set:dap:spec 550"});
        for (const option003::TestTableRow& row : rows(option003::TestTableId::DemodFormatFactor)) {
            const std::string& f = row.fields[0];
            const std::string& e = row.fields[1];
            const std::string& a = row.fields[2];
            // Two levels take turns in a row. The level a applies to the source and to the dap
            // readings, while e is set on the analyzer just before each group of ten link queries.
            // It has to go back to a before the second dap reading.
            ts("rfan:man:pow:dig2000 " + a + " dbm");
            ts("call:pow:ampl " + level(a) + " dbm");
            ts("rfan:man:upl:freq " + f + ".02 mhz");
            ts("rfan:man:meas:freq " + f + ".02 mhz");
            ts("pl13:stat:rfs1:digm:iqm off");
            ts("call:rfg:freq " + f + ".02 mhz");
            // The command is spelled format here and form in the second half of the row; both are
            // pinned as they are sent.
            ts("pl13:stat:ddc:cal:format cw");
            waits.push_back(100);
            ts({"init:dap", "fetch:dap?"});
            ts("rfan:man:upl:freq " + f + " mhz");
            ts("rfan:man:meas:freq " + f + " mhz");
            ts("rfan:man:pow:dig2000 " + e + " dbm");
            ts("pl13:stat:ddc:cal:tpt?");
            for (int i = 0; i < 10; ++i)
                ts("pl13:link:hwi:func? 1, 4, 9, 4020000, 4020000, 0");
            ts("rfan:man:pow:dig2000 " + a + " dbm");
            // The second half repeats the reading and the ten queries with iqm on and the source
            // moved from f plus 0.02 MHz to f itself. The last argument group changes with it,
            // from 9 and 4020000 to 15 and 4000000.
            ts("pl13:stat:rfs1:digm:iqm on");
            ts("call:rfg:freq " + f + " mhz");
            ts({"pl13:stat:ddc:cal:form on", "init:dap", "fetch:dap?"});
            ts("rfan:man:pow:dig2000 " + e + " dbm");
            ts("pl13:stat:ddc:cal:tpt?");
            for (int i = 0; i < 10; ++i)
                ts("pl13:link:hwi:func? 1, 4, 15, 4000000, 4000000, 0");
        }
        ts("pl13:stat:rfio:rfs:dest s1_srcout");
    }

    void demodEstimatedRho()
    {
        ts({"*rst", "*opc?"});
        // The set-up goes out one command at a time, each with its own wait, where the other tests
        // send theirs as a block. The fourteen waits add up to 34 seconds. Keeping command and
        // wait in one pair stops the two lists from drifting apart when a step is added.
        const std::pair<const char*, std::int64_t> steps[] = {
            {"pl13:meas:acc all", 3000},      {"call:cell:pnof 0", 3000},        {"call:cell:oper:mode cw", 5000},
            {"call:cell:oper:mode d2kt", 5000}, {"call:sync:stat 0", 1000},        {"call:pag:stat 0", 1000},
            {"call:qpch:stat 0", 1000},       {"call:fch:stat 0", 1000},          {"call:sch:stat 0", 1000},
            {"call:pil:lev 0 db", 3000},      {"call:pil:stat 1", 3000},          {"call:pow:stat 1", 1000},
            {"pl13:stat:call:cell:mod:type is2k_rev", 5000}, {"pl13:link:hwi:func? 2, 8192, 0, 0, 0, 0", 1000}};
        for (const auto& [command, waitMs] : steps) {
            ts(command);
            waits.push_back(waitMs);
        }
        ts({"pl13:stat:rfio:rfs:dest s1_loopback", "pl13:stat:rfs1:lev:rf on"});
        for (const option003::TestTableRow& row : rows(option003::TestTableId::DemodEstimatedRho)) {
            const std::string& f = row.fields[0];
            // The three auto settings are sent again in every row, although nothing in the loop
            // switches them back on.
            ts("rfan:cont:meas:freq:auto 0");
            ts("rfan:man:meas:freq " + f + " mhz");
            ts("rfan:cont:upl:freq:auto 0");
            ts("rfan:man:upl:freq " + f + " mhz");
            ts("rfan:cont:pow:auto 0");
            ts("rfan:man:pow:dig2000 " + row.fields[2] + " dbm");
            // Six zeros turn megahertz into hertz by text alone, so 800 becomes 800000000. A
            // frequency with a decimal point would come out wrong.
            ts("pl13:stat:rfs1:freq " + f + "000000");
            // Here the source level is column 1 and the analyzer level, sent above, is column 2.
            // The source command carries no unit.
            ts("pl13:stat:rfs1:lev:norm:ampl " + level(row.fields[1]));
            waits.push_back(100);
            ts("pl13:link:hwi:func? 2, 8192, 0, 0, 0, 0");
        }
        ts("pl13:stat:rfio:rfs:dest s1_srcout");
    }

    // The two factors are passed in because they come from the bench's calibration data and cannot
    // be fixed here. The set-up ends with the two queries by which the run fetches them.
    void loopbackLevel(double cellFactor, double noiseFactor)
    {
        ts({"*rst", "*opc?", "pl13:meas:acc all", "pl13:stat:rfs2:lev:rf off", "pl13:latc:rfint:path:source1 1",
            "pl13:latc:rfint:loopback 1", "call:cell:oper:mode d2kt", "rfan:cont:meas:freq:auto off",
            "rfan:cont:upl:freq:auto off", "rfan:cont:pow:auto off", "call:cont:down:freq:auto off", "call:sch:stat off",
            "call:sync:stat on", "call:sync:lev -16 db", "call:pag:stat on", "call:pag:lev -12 db", "call:qpch:stat off",
            "call:fch:stat on", "call:fch:lev -15.6 db", "call:pil:stat on", "call:pil:lev -7 db", "call:cell:rcon f3r3",
            "set:dap:cont 0", "set:dap:tim:stat 0", "set:dap:tim:time 1", "set:dap:coun:stat 1", "set:dap:coun:numb 10",
            "set:dap:spec 550", "pl13:cal:data? 'lss_digital_level_factors',0,0",
            "pl13:cal:data? 'lss_digital_level_factors',0,1"});
        for (const option003::TestTableRow& row : rows(option003::TestTableId::LoopbackLevel)) {
            const std::string& f = row.fields[0];
            const std::string& a = row.fields[2];
            const std::string& n = row.fields[3];
            const bool noise = n != "off";
            // Levels in dBm cannot be added, so cell and noise are turned into milliwatts,
            // weighted, summed and turned back. With both factors 1 and both levels -20 dBm, 0.01
            // + 0.01 = 0.02 mW, a total of -16.99 dBm, and the analyzer is set 20 higher, to 3.01
            // dBm. Another order of operations could change the last of the 15 digits and so the
            // compared text.
            double milliwatts = cellFactor * std::pow(10.0, platform::parseDecimal(a).value_or(0) / 10);
            if (noise)
                milliwatts += noiseFactor * std::pow(10.0, platform::parseDecimal(n).value_or(0) / 10);
            const double total = 10 * std::log10(milliwatts);
            const std::string analyzer = platform::formatGeneral(total + kKnownFactor, 15);
            // Both halves of a row tune and read alike. The query is fetc:dap? here, while the
            // other dap readings use fetch:dap?.
            const auto read = [&] {
                ts("call:rfg:freq " + f + " mhz");
                ts("rfan:man:upl:freq " + f + " mhz");
                ts("rfan:man:meas:freq " + f + " mhz");
                ts({"init:dap", "fetc:dap?"});
            };
            // The first half reads an unmodulated signal at the computed total. The second reads
            // the cell's signal, with noise where the row asks for it, at the same analyzer
            // setting, so the two readings can be compared.
            ts("call:oper:mode cw");
            ts("rfan:cw:exp:pow " + analyzer + " dbm");
            ts("call:pow:ampl:dig2000 -99.3125 dbm");
            ts("call:pow:ampl:cw " + platform::formatGeneral(total, 15) + " dbm");
            read();
            ts({"call:oper:mode d2kt", "rfan:cont:meas:freq:auto off", "rfan:cont:upl:freq:auto off",
                "rfan:cont:pow:auto off"});
            ts("rfan:man:pow:dig2000 " + analyzer + " dbm");
            // The digital level first goes to -99.3125 dBm and then to the row's level, so two
            // commands with the same header follow each other.
            ts({"call:cont:down:freq:auto off", "call:pow:ampl:dig2000 -99.3125 dbm"});
            ts("call:pow:ampl:dig2000 " + a + " dbm");
            // A row marked "off" sends neither noise command, and its total above holds the cell's
            // power alone. The switch-off after the reading is expected in all rows, noise or not.
            if (noise) {
                ts("call:awgn:pow:ampl " + n);
                ts("call:awgn:pow:stat on");
            }
            read();
            ts("call:awgn:pow:stat off");
        }
        ts("pl13:stat:rfio:rfs:dest s1_srcout");
    }

    void waveformQuality()
    {
        ts({"*rst", "*opc?", "pl13:stat:rfs2:lev:rf off", "pl13:latc:rfint:path:source1 1", "pl13:latc:rfint:loopback 1",
            "call:cell:oper:mode d2kt", "rfan:cont:meas:freq:auto off", "rfan:cont:upl:freq:auto off",
            "rfan:cont:pow:auto off", "call:cont:down:freq:auto off", "call:cell:pnof 0", "call:sch:stat off",
            "call:sync:stat off", "call:pag:stat off", "call:qpch:stat off", "call:pil:lev -3.09 db",
            "call:fch:lev -3.31 db", "call:fch:stat on", "call:pil:stat on", "pl13:stat:call:cell:mod:type is2k_rev",
            "set:wqu:spec 999", "set:wqu:cont 0", "set:wqu:tim:stat 1", "set:wqu:tim:time 2", "set:wqu:coun:stat 1",
            "set:wqu:coun:numb 10", "init:wqu"});
        // The set-up starts a measurement and aborts it after a second. The trigger and rcon are
        // set only after that, and another second passes before the first row.
        waits.push_back(1000);
        ts({"abort:wqu", "pl13:stat:meas:wqu:trig ms80", "call:cell:rcon f3r3"});
        waits.push_back(1000);
        for (const option003::TestTableRow& row : rows(option003::TestTableId::WaveformQuality)) {
            const std::string& f = row.fields[0];
            ts("call:rfg:freq " + f + " mhz");
            // Only the frequency comes from the table. The source level is fixed, so the
            // analyzer's level can be written out as well: -15 + 20 = 5.
            ts("call:pow:ampl -15 dbm");
            ts("rfan:man:upl:freq " + f + " mhz");
            ts("rfan:man:meas:freq " + f + " mhz");
            ts("rfan:man:pow:dig2000 5 dbm");  // the factor less 15
            waits.push_back(200);
            ts({"init:wqu", "fetch:wqu?"});
        }
        ts("pl13:stat:rfio:rfs:dest s1_srcout");
    }

    // The switch, its restart, its check and the record read again.
    void switchTo(const char* model, const char* name, const char* folder)
    {
        // The list holds bare pointers. The strings built here are temporaries that live until the
        // end of this statement, long enough because ts() copies them before it returns.
        ts({"syst:curr:ta:mod?", ("SYST:APPL:CAT:REV? '" + std::string(name) + "'").c_str(),
            ("PL13:STAT:MISC:STAT:SEL:TA? '/ide0/TAS/" + std::string(model) + "/" + folder + "/RELEASE.CFG'").c_str(),
            "pl13:inst:reboot"});
        // The wait is taken from the program's constant, so a new reboot time needs no change
        // here.
        waits.push_back(shell::clsTA_Switch::kRebootWaitMs);
        ts({"syst:curr:ta:mod?", "syst:curr:ta:mod?", "syst:appl:curr:rev?"});
        ts("SYST:APPL:CAT:REV? '" + std::string(name) + "'");
    }

    // The end of a run that left the test set in WCDMA: the application noted, the one it found
    // offered back and switched back to, and noted again.
    void switchBack()
    {
        // switchTo opens with the same query, so two of them in a row are expected.
        ts({"syst:curr:ta:mod?"});
        switchTo("K3103B", "CDMA 2000 Mobile Test", "A_07_20");
        ts("syst:appl?");
    }

    void wcdmaWaveformQuality()
    {
        // The switch has to come before the reset, because the settings that follow are meant for
        // the WCDMA application.
        switchTo("K3104A", "WCDMA Mobile Test", "A_02_60");
        ts({"*rst", "*opc?", "pl13:stat:rfs2:lev:rf off", "call:oper:mode fddt",
            "pl13:stat:call:loop:mod rfl", "pl13:stat:rfio:rfs:dest s1_loopback", "call:cell:cont:down:freq:auto 0",
            "rfan:cont:meas:freq:auto off", "rfan:cont:upl:freq:auto off", "rfan:cont:pow:auto off", "set:wwq:spec 0",
            "set:wwq:trig:sour prot", "set:wwq:cont 0", "set:wwq:tim:stat 0", "set:wwq:coun:stat 1",
            "set:wwq:coun:numb 10"});
        waits.push_back(1000);
        for (const option003::TestTableRow& row : rows(option003::TestTableId::WaveformQualityWcdma)) {
            const std::string& f = row.fields[0];
            const std::string& a = row.fields[1];
            ts("call:rfg:freq " + f + " mhz");
            // The source is given the table's level as it stands, not level(a). The factor goes to
            // the analyzer instead: for -20 it is set to 0 dBm.
            ts("call:pow:ampl " + a + " dbm");
            ts("rfan:man:upl:freq " + f + " mhz");
            ts("rfan:man:meas:freq " + f + " mhz");
            ts("rfan:man:pow:fdd " +
               platform::formatGeneral(platform::parseDecimal(a).value_or(0) + double{kKnownFactor}, 15) + " dbm");
            waits.push_back(200);
            // One measurement is started and three results are fetched from it.
            ts({"init:wwq", "fetch:wwq:int?", "fetch:wwq:ooff:aver?", "fetch:wwq:evm:aver?"});
        }
        ts({"pl13:stat:call:loop:mod norm", "pl13:stat:rfio:rfs:dest s1s2_rfinout", "*rst"});
        ts("syst:appl?");  // the pass's report says which application it left
    }
};

// What went to the power meter and the test set, without the layer's error checks; with
// `openLevels`, the source levels, which depend on the bench's measured path loss, left open
// ("*") and checked apart.
std::vector<std::string> sent(const Opt003Bench& b, bool openLevels = true)
{
    std::vector<std::string> commands;
    for (const sim::BusEvent& e : b.bench.bench.transcript().events()) {
        // The line feed goes first because the filter below compares whole commands, and one left
        // on would let *cls and syst:err? through.
        std::string text = platform::withoutLineFeed(e.text);
        if (e.kind != sim::BusEvent::Kind::Write || text == "*cls" || text == "syst:err?")
            continue;
        // The space at the end of the prefix matters: it leaves call:pow:ampl:dig2000 and
        // call:pow:ampl:cw as they were sent.
        if (openLevels && text.rfind("call:pow:ampl ", 0) == 0)
            text = "call:pow:ampl * dbm";
        // What did not go to the power meter's address is counted as the test set's.
        commands.push_back((e.resource == kPowerMeterAddress ? "PM " : "TS ") + text);
    }
    return commands;
}

void expectSameCommands(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
{
    // A difference in length does not stop the check, since the loop then shows where the lists
    // part. The loop ends with the shorter list.
    EXPECT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (actual[i] != expected[i]) {
            // One missing command shifts all that follow it, so only the first difference is
            // reported.
            ADD_FAILURE() << "first difference at " << i << ": \"" << actual[i] << "\" where \"" << expected[i]
                          << "\" was expected";
            return;
        }
    }
}

TEST(Opt003Transcript, PathLossAndADetectorTestArePinned)
{
    for (const bool slow : {true, false}) {
        SCOPED_TRACE(slow ? "Slow" : "Fast");
        Opt003Bench b;
        b.bench.bench.transcript().clear();
        // Setting up the bench may already have used the clock. The waits are not cleared as the
        // transcript is, so their number is noted and the earlier ones are skipped in the
        // comparison.
        const std::size_t waitsBefore = b.bench.clock.waits().size();
        b.run({1, slow ? std::size_t{2} : std::size_t{3}});
        ExpectedPass expected;
        // The run does test 1 first and then test 2 or 3, and the expectation has to be built in
        // that order.
        expected.pathLoss();
        expected.detector(slow);
        expected.waits.push_back(2000);  // between passes
        expectSameCommands(sent(b), expected.commands);
        // Each path-loss factor starts from a reading at -20 dBm.
        const std::vector<std::string> writes = b.testSetWrites();
        // At least nine, not exactly nine: a level computed from a measured factor may also come
        // to -20 dBm.
        EXPECT_GE(std::count(writes.begin(), writes.end(), "call:pow:ampl -20 dbm"), 9);
        const std::vector<std::int64_t>& waits = b.bench.clock.waits();
        EXPECT_EQ(std::vector<std::int64_t>(waits.begin() + static_cast<long>(waitsBefore), waits.end()), expected.waits);
        EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
    }
}

// Each of the later tests on its own, with known path-loss factors.
struct LaterTest {
    const char* name;
    std::size_t test;
    // A plain function pointer, so the lambdas below cannot capture anything. The bench is passed
    // for values that are known only once it exists, as the calibration factors are.
    void (*expect)(ExpectedPass&, const Opt003Bench&);
};

class Opt003LaterTranscript : public testing::TestWithParam<LaterTest> {};

TEST_P(Opt003LaterTranscript, IsPinned)
{
    Opt003Bench b;
    // The run leaves out test 1, so nothing measures the factors. They must be set before the run
    // to the value from which ExpectedPass computes its levels.
    b.pathLoss.PathLossCF.fill(ExpectedPass::kKnownFactor);
    b.bench.bench.transcript().clear();
    const std::size_t waitsBefore = b.bench.clock.waits().size();
    b.run({GetParam().test});
    ExpectedPass expected;
    GetParam().expect(expected, b);
    expected.waits.push_back(2000);  // between passes
    // Test 9 leaves the test set in another application, and the way back comes after the wait
    // between passes. switchBack() adds the reboot's wait, so it must be called after the 2000 is
    // pushed.
    if (GetParam().test == option003::kWcdmaTest)
        expected.switchBack();
    // With known factors the source levels are known too, so they are compared in full instead of
    // being opened.
    expectSameCommands(sent(b, false), expected.commands);
    const std::vector<std::int64_t>& waits = b.bench.clock.waits();
    EXPECT_EQ(std::vector<std::int64_t>(waits.begin() + static_cast<long>(waitsBefore), waits.end()), expected.waits);
    EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
}

INSTANTIATE_TEST_SUITE_P(
    Tests, Opt003LaterTranscript,
    testing::Values(
        LaterTest{"DemodPowerAccuracy", 4, [](ExpectedPass& e, const Opt003Bench&) { e.demodPowerAccuracy(); }},
        LaterTest{"DemodFormatFactor", 5, [](ExpectedPass& e, const Opt003Bench&) { e.demodFormatFactor(); }},
        LaterTest{"DemodEstimatedRho", 6, [](ExpectedPass& e, const Opt003Bench&) { e.demodEstimatedRho(); }},
        LaterTest{"LoopbackLevel", 7,
                  [](ExpectedPass& e, const Opt003Bench& b) {
                      // The factors as the test set answers them, to six decimals.
                      const std::vector<double>& factors =
                          b.testSet->calibrationFiles().active("lss_digital_level_factors").rows.at(0);
                      // The columns 0 and 1 of the first row are those that the run asks for with
                      // 0,0 and 0,1: first the cell's factor, then the noise's.
                      e.loopbackLevel(factors.at(0), factors.at(1));
                  }},
        LaterTest{"WaveformQuality", 8, [](ExpectedPass& e, const Opt003Bench&) { e.waveformQuality(); }},
        LaterTest{"WcdmaWaveformQuality", 9, [](ExpectedPass& e, const Opt003Bench&) { e.wcdmaWaveformQuality(); }}),
    testing_support::CaseName());

}  // namespace
