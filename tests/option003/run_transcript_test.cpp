// The bus traffic of a typical Option 003 pass (the loopback path loss, then one of the detector
// tests), pinned command by command with its waits: the test set takes many spellings and models
// only some settings, so only this catches a command it accepts that says something else.
#include "option003/test_tables.h"
#include "opt003_bench.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testing_support::kPowerMeterAddress;
using testing_support::Opt003Bench;
using testing_support::runtimeDataFolder;

struct ExpectedPass {
    std::vector<std::string> commands;
    std::vector<std::int64_t> waits;

    void ts(const std::string& c) { commands.push_back("TS " + c); }
    void pm(const std::string& c) { commands.push_back("PM " + c); }
    void ts(std::initializer_list<const char*> list)
    {
        for (const char* c : list)
            ts(std::string(c));
    }

    void pathLoss()
    {
        for (int i = 0; i < 25; ++i) {
            ts("pl13:latc:rfint:loopback 1");
            waits.push_back(200);
            ts("pl13:latc:rfint:loopback 0");
        }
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
            for (int reading = 0; reading < 3; ++reading)
                ts({"call:pow:ampl * dbm", "init:dap", "fetch:dap?"});
        }
        ts("pl13:stat:rfio:rfs:dest s1s2_rfinout");
    }

    void detector(bool slow)
    {
        pm("*rst");
        pm("conf def, 4");
        ts({"*rst", "*opc?", "pl13:stat:rfs2:lev:rf off", "call:oper:mode d2kt"});
        ts(slow ? "call:cell:rcon f3r3" : "call:cell:rcon f1r1");
        ts({"rfan:cont:meas:freq:auto off", "rfan:cont:upl:freq:auto off", "rfan:cont:pow:auto off",
            "call:cont:down:freq:auto off", "call:sch:stat off", "call:sync:stat off", "call:pag:stat off",
            "call:fch:stat off", "call:pil:lev 0", "pl13:stat:call:cell:mod:type is95_rev", "set:dap:cont 0",
            "set:dap:tim:stat 0", "set:dap:tim:time 1", "set:dap:coun:state 1", "set:dap:coun:numb 10"});
        if (slow)
            ts("set:dap:spec 550");
        const option003::TestTableRead table = option003::ReadTestTable(
            runtimeDataFolder(), slow ? option003::TestTableId::SlowDetectorPower : option003::TestTableId::FastDetectorPower);
        ASSERT_TRUE(table.ok) << table.error;
        for (const option003::TestTableRow& row : table.table.rows) {
            const std::string& f = row.fields[0];
            const std::string& e = row.fields[1];
            const bool sectionB = platform::parseDecimal(e).value_or(0) > -9;
            ts("rfan:man:upl:freq " + f + " mhz");
            ts("rfan:man:meas:freq " + f + " mhz");
            ts("rfan:man:pow:dig2000 " + e + " dbm");
            ts("call:rfg:freq " + f + " mhz");
            ts({"call:pow:ampl * dbm", "pl13:latc:rfint:path:source1 0", "pl13:latc:rfint:loopback 0"});
            if (sectionB)
                ts("pl13:latc:atten1:sec_b 5");
            ts("pl13:stat:rfs1:digm:iqm off");
            waits.push_back(slow ? 100 : 1000);
            pm("freq " + f + " mhz");
            pm("init");
            pm("fetc?");
            ts("pl13:stat:rfs1:digm:iqm on");
            pm("init");
            pm("fetc?");
            ts({"pl13:latc:rfint:path:source1 1", "pl13:latc:rfint:loopback 1"});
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
};

// What went to the power meter and the test set, without the layer's error checks; the source
// levels, which depend on the bench's measured path loss, left open ("*") and checked apart.
std::vector<std::string> sent(const Opt003Bench& b)
{
    std::vector<std::string> commands;
    for (const sim::BusEvent& e : b.bench.bench.transcript().events()) {
        std::string text = platform::withoutLineFeed(e.text);
        if (e.kind != sim::BusEvent::Kind::Write || text == "*cls" || text == "syst:err?")
            continue;
        if (text.rfind("call:pow:ampl ", 0) == 0)
            text = "call:pow:ampl * dbm";
        commands.push_back((e.resource == kPowerMeterAddress ? "PM " : "TS ") + text);
    }
    return commands;
}

TEST(Opt003Transcript, PathLossAndADetectorTestArePinned)
{
    for (const bool slow : {true, false}) {
        SCOPED_TRACE(slow ? "Slow" : "Fast");
        Opt003Bench b;
        b.bench.bench.transcript().clear();
        const std::size_t waitsBefore = b.bench.clock.waits().size();
        b.run({1, slow ? std::size_t{2} : std::size_t{3}});
        ExpectedPass expected;
        expected.pathLoss();
        expected.detector(slow);
        expected.waits.push_back(2000);  // between passes
        const std::vector<std::string> actual = sent(b);
        EXPECT_EQ(actual.size(), expected.commands.size());
        for (std::size_t i = 0; i < std::min(actual.size(), expected.commands.size()); ++i) {
            if (actual[i] != expected.commands[i]) {
                ADD_FAILURE() << "first difference at " << i << ": \"" << actual[i] << "\" where \""
                              << expected.commands[i] << "\" was expected";
                break;
            }
        }
        // Each path-loss factor starts from a reading at -20 dBm.
        const std::vector<std::string> writes = b.testSetWrites();
        EXPECT_GE(std::count(writes.begin(), writes.end(), "call:pow:ampl -20 dbm"), 9);
        const std::vector<std::int64_t>& waits = b.bench.clock.waits();
        EXPECT_EQ(std::vector<std::int64_t>(waits.begin() + static_cast<long>(waitsBefore), waits.end()), expected.waits);
        EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
    }
}

}  // namespace
