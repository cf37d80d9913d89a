// Abort pressed while a source calibration or verification waits on an instrument that does not
// answer, the calls on the program's own I/O thread as in the program: the call is cut off and the
// run's record says the engineer stopped it, wherever in the run the call was.
#include "case_name.h"
#include "scaled_real_clock.h"
#include "source_cal_bench.h"
#include "sourcecal/calibration_record.h"
#include "sourcecal/verification_run.h"
#include "temp_folder.h"
#include "threaded_bench.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using instrument::kTestSet;

struct AbortCase {
    const char* name;
    bool verification;  // the verification run, else the calibration
    std::string address;
    sim::Fault fault;
    const char* abortedDuring;  // the query whose wait the Abort cuts off
    bool testSetUntouched;      // nothing is sent to the test set after the Abort
};

class AbortDuringACall : public testing::TestWithParam<AbortCase> {
protected:
    // The instruments' time a hundred times as fast: the 40 s time-outs the Abort does not wait
    // out take 0.4 s.
    ScaledRealClock clock{100};
    ThreadedBench b{clock};
    TempFolder data;
    shell::RunFlags flags;
    FakeRunWindow window;
};

TEST_P(AbortDuringACall, RecordsTheRunAsAborted)
{
    const AbortCase c = GetParam();
    ASSERT_TRUE(b.gpib.Check());
    const std::string serial = b.record.InstrSerial[kTestSet];
    sourcecal::SourceCalServices services{b.gpib, b.prompter, clock, flags, ".", [] {}, [] {}};
    services.record = sourcecal::CalRecordSettings{data.path(), serial, b.record.InstrIdentity[kTestSet],
                                                   b.record.InstrIdentity[instrument::kPowerMeter],
                                                   [] { return DecemberThirteenth(9, 0, 0); }, BenchStandards()};
    b.bench.setFault(c.address, c.fault);
    b.bench.transcript().clear();
    std::size_t sentBeforeAbort = 0;
    clock.onPump([&] {
        if (!flags.RunAborted && b.visa.pending() == c.abortedDuring) {
            sentBeforeAbort = b.bench.transcript().writes(kTestSetAddress).size();
            // What the window's Abort does.
            flags.RunAborted = true;
            clock.leaveCall();
        }
    });

    window.showWindow();  // as the panel shows it before the run
    std::string verdict;
    if (c.verification) {
        sourcecal::VerificationRun run(services, window, data.path(), [] { return DecemberThirteenth(9, 0, 0); });
        run.RunVerify(1, sourcecal::kRfInOut);
        verdict = run.end().verdict;
    } else {
        const sourcecal::CalFrequencies frequencies = sourcecal::ReadCalFreqs(runtimeDataFolder()).table;
        sourcecal::CalibrationRun run(services, window, frequencies);
        EXPECT_NE(run.RunCalibration(1, sourcecal::kRfInOut), sourcecal::RunOutcome::Completed);
        verdict = run.end().verdict;
        const sourcecal::RecordHistory history = sourcecal::ReadHistory(data.path(), serial, 1, "RF IN/OUT", 10);
        ASSERT_EQ(history.records.size(), 1u) << testing::PrintToString(history.errors);
        EXPECT_EQ(history.records.front().verdict, "ABORTED");
    }
    ASSERT_TRUE(flags.RunAborted) << "the run never waited for " << c.abortedDuring;
    EXPECT_EQ(verdict, "ABORTED");
    // Cut off by the engineer: no time-out to report.
    EXPECT_TRUE(b.prompter.shown().empty()) << b.prompter.lastText();
    EXPECT_FALSE(window.visible);
    if (c.testSetUntouched) {
        EXPECT_EQ(b.bench.transcript().writes(kTestSetAddress).size(), sentBeforeAbort)
            << testing::PrintToString(b.bench.transcript().writes(kTestSetAddress));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AbortDuringACall,
    testing::Values(
        // The first the calibration asks is the power meter's sensor, for the run's record.
        AbortCase{"CalibrationAsksForTheSensor", false, kPowerMeterAddress,
                  {.kind = sim::FaultKind::NoReply, .times = 0}, "serv:sens1:type?", true},
        AbortCase{"CalibrationReadsTheMeter", false, kPowerMeterAddress,
                  {.kind = sim::FaultKind::NoReply, .header = "fetc?", .nth = 3, .times = 0}, "fetc?", false},
        AbortCase{"VerificationAsksTheTestSetItsSerialNumber", true, kTestSetAddress,
                  {.kind = sim::FaultKind::NoReply, .header = "*idn?", .times = 0}, "*idn?", true}),
    testing_support::CaseName());

}  // namespace
