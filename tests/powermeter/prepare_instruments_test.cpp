/*
 * Checks how a test set's model text is put together, when a thermal null is called for, and what
 * the user is told when instruments are missing. For the last, each case builds a simulated bench,
 * scans its bus, calls PrepareInstruments and compares its return value and prompts. An empty
 * message list stands for success, so one field settles both expectations.
 */
#include "case_name.h"
#include "powermeter/prepare_instruments.h"
#include "test_bench.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

TEST(ModelText, NamesTheApplicationAndItsFormat)
{
    EXPECT_EQ(powermeter::ModelText("K3101", "K3101", "GSM"), "T530 K3101 (GSM Mobile)");
    EXPECT_EQ(powermeter::ModelText("K3108", "K3108", "IS-856"), "T530 K3108 (1xEV-DO)");
    EXPECT_EQ(powermeter::ModelText("K3110", "K3110", "GSM/GPRS"), "T530 K3110 (GSM/GPRS)");
    // The text need not repeat the number passed in: K3114 comes back as K3114A.
    EXPECT_EQ(powermeter::ModelText("K3114", "K3114", "CDMA 2000"), "T530 K3114A (CDMA 2000)");
    EXPECT_EQ(powermeter::ModelText("K3199", "K3199", "GSM"), std::nullopt);
}

TEST(ThermalNullNeeded, OnlyListedApplicationsAboveTheirRevision)
{
    EXPECT_TRUE(powermeter::ThermalNullNeeded("K3103B", 11.06));
    // The bound lies between these two revisions: 11.05 is refused and 11.06 accepted. K3103A is
    // refused even at 20.
    EXPECT_FALSE(powermeter::ThermalNullNeeded("K3103B", 11.05));
    EXPECT_FALSE(powermeter::ThermalNullNeeded("K3103A", 20));
    EXPECT_TRUE(powermeter::ThermalNullNeeded("K3114A", 3.1));
    EXPECT_FALSE(powermeter::ThermalNullNeeded("K3106A", 9.0));  // its entry never matches
}

struct Missing {
    const char* name;
    bool powerMeter;
    bool generator;
    const char* activeApplication;
    std::vector<std::string> messages;
};

class PrepareInstrumentsCase : public testing::TestWithParam<Missing> {};

TEST_P(PrepareInstrumentsCase, TellsWhichInstrumentsAreMissing)
{
    const Missing c = GetParam();
    TestBench t;
    if (c.powerMeter)
        t.addPowerMeter();
    sim::T530Config config = t530Config(4);
    // Must be in the set's list before a case can make it the active one.
    config.testApplications.push_back({"K3199A", "A.01.00", "Future Mobile Test"});
    config.activeTestApplication = c.activeApplication;
    t.addTestSet(config);
    if (c.generator)
        t.addGenerator();
    t.gpib.Check();
    // Drops earlier prompts, so the comparison below sees those of PrepareInstruments alone.
    t.prompter.forget();
    const bool ready = powermeter::PrepareInstruments(t.gpib, t.record, t.prompter);
    EXPECT_EQ(ready, c.messages.empty());
    EXPECT_EQ(t.promptTexts(), c.messages);
    if (ready) {
        EXPECT_EQ(t.record.InstrModel[instrument::kTestSet], "T530 K3101 (GSM Mobile)");
    }
}

const std::string kAdvice = ".\r\n\r\nYou won't be able to run any tests unless all instruments are connected.";

// An unknown application makes the whole test set count as missing, so that case expects two
// prompts, in this order.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareInstrumentsCase,
    testing::Values(Missing{"AllThere", true, true, "K3101A", {}},
                    Missing{"NoGenerator", true, false, "K3101A", {"Notification: Unable to find the Signal Generator" + kAdvice}},
                    Missing{"UnknownApplication",
                            true,
                            true,
                            "K3199A",
                            {"Notification: A Test Set with an unrecogized TA has been found. It may be that your Test "
                             "Set is newer than this program.",
                             "Notification: Unable to find the Test Set" + kAdvice}}),
    testing_support::CaseName());

}  // namespace
