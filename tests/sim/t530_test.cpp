#include "platform/manual_clock.h"
#include "sim/t530.h"
#include "test_bench.h"

#include <gtest/gtest.h>

namespace {

class T530Test : public testing::Test {
protected:
    std::string ask(const std::string& query)
    {
        testSet.receive(query + "\n");
        return testSet.takeReply().value_or("<none>");
    }

    platform::ManualClock clock;
    sim::T530 testSet{clock, testing_support::t530Config(4)};
};

TEST_F(T530Test, AnswersTheIdentityQueriesInTheirReplyForms)
{
    EXPECT_EQ(ask("*opt?"), "002 RF Source 2,003 Omniloop\n");
    EXPECT_EQ(ask("pl13:latc:rfint:eeprom:fwv:hwi?"), "9\n");
    EXPECT_EQ(ask("pl13:vers:mod:data? 12"), "12,\"RF Interface\",5063061811,US412300123456,9,9\n");
    EXPECT_EQ(ask("pl13:vers:calf:coun?"), "3\n");
    EXPECT_EQ(ask("pl13:vers:calf:name? 1"), "\"rfsrc1_aux_level_sys_loss\"\n");
    EXPECT_EQ(ask("syst:curr:ta:mod?"), "\"K3101A\"\n");
    EXPECT_EQ(ask("syst:appl:curr:rev?"), "\"A.10.60\"\n");
    EXPECT_EQ(ask("SYST:APPL:CAT:REV? 'CDMA 2000 Mobile Test'"), "\"A.07.20\"\n");
    EXPECT_EQ(ask("SYST:APPL:CAT:REV? 'AMPS/136 Mobile Test'"), "\"\"\n");
}

TEST_F(T530Test, CatalogueIndexOutOfRangeIsAnError)
{
    EXPECT_EQ(ask("pl13:vers:calf:name? 3"), "\"\"\n");
    EXPECT_EQ(ask("syst:err?"), "-222,\"Data out of range\"\n");
}

TEST_F(T530Test, SelectedApplicationBecomesActiveAfterTheReboot)
{
    EXPECT_EQ(ask("PL13:STAT:MISC:STAT:SEL:TA? '/ide0/TAS/K3103B/A_07_20/RELEASE.CFG'"), "0\n");
    EXPECT_EQ(ask("syst:curr:ta:mod?"), "\"K3101A\"\n");  // nothing changes before the reboot
    testSet.receive("pl13:inst:reboot\n");
    EXPECT_FALSE(testSet.onBus());
    clock.advance(testSet.config().rebootMs - 1);
    EXPECT_FALSE(testSet.onBus());
    clock.advance(1);
    EXPECT_TRUE(testSet.onBus());
    EXPECT_EQ(ask("syst:curr:ta:mod?"), "\"K3103B\"\n");
    EXPECT_EQ(testSet.reboots(), 1);
}

TEST_F(T530Test, SelectionOfAnApplicationNotInstalledIsRefused)
{
    EXPECT_EQ(ask("PL13:STAT:MISC:STAT:SEL:TA? '/ide0/TAS/K3103B/A_07_10/RELEASE.CFG'"), "1\n");
    EXPECT_EQ(ask("PL13:STAT:MISC:STAT:SEL:TA? '/ide0/TAS/K3102A/__/RELEASE.CFG'"), "1\n");
}

}  // namespace
