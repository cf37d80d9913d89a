#include "burstwise_bench.h"

#include "burstwise/measurements.h"

#include <gtest/gtest.h>

namespace testing_support {

sim::T530Config burstwiseTestSet()
{
    sim::T530Config config = t530Config(4);
    config.testApplications.push_back({"K3107A", "A.02.20", "GSM/GPRS Mobile Test"});
    config.activeTestApplication = "K3107A";
    return config;
}

namespace {

// The session to the one T530 the search found.
visa::ViSession searchedSession(burstwise::clsVisa& visaSession)
{
    visaSession.seekT530s();
    EXPECT_EQ(visaSession.numT530s(), 1);
    return visaSession.getT530(0).VantorVI();
}

}  // namespace

BurstwiseBench::BurstwiseBench(sim::T530Config config)
    : testSet(&t.addTestSet(std::move(config))), vi(searchedSession(visaSession))
{
}

void BurstwiseBench::prepareSource1(int band)
{
    ASSERT_FALSE(setup.initialiseSource(burstwise::kSource1, band)) << testing::PrintToString(t.rejected());
    ASSERT_FALSE(setup.findPowerThresholds(band));
    ASSERT_FALSE(setup.measureSource1CWPowers());
}

}  // namespace testing_support
