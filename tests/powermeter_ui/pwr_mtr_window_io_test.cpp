// The power meter window with its calls on the program's own I/O thread and the real clock: the
// meter does not answer "read?", and the engineer does not wait out its 40 s time-out.
#include "platform/system_clock.h"
#include "powermeter/ui/frm_pwr_mtr_run.h"
#include "powermeter/ui/frm_setup.h"
#include "temp_folder.h"
#include "threaded_bench.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace testing_support;
using powermeter::frmPwrMtrRun;
using std::chrono::steady_clock;

// The instruments' durations and the program's own waits run this much faster; the reading's
// time-out, the instrument's, does not.
constexpr double kPace = 0.05;
// Well under the reading's 40 s time-out, well over what an ending takes.
constexpr auto kAtOnce = std::chrono::seconds(5);

// The real clock, whose Quit leaves the application's event loops alone: the other tests of this
// program still run theirs.
struct RealClock : platform::SystemClock {
    void requestEnd(int exitCode) override { Clock::requestEnd(exitCode); }
};

class PwrMtrWindowDuringARead : public testing::Test {
protected:
    PwrMtrWindowDuringARead()
    {
        clock.setWaitPace(kPace);
        std::filesystem::copy(runtimeDataFolder() / "Scripts", program.path() / "Scripts");
        std::filesystem::copy(runtimeDataFolder() / "Setups", program.path() / "Setups");
        window = std::make_unique<frmPwrMtrRun>(powermeter::PwrMtrWindowServices{
            {b.gpib, b.record, b.prompter, clock, flags, log, program.path(), "en_US", [] { return std::tm{}; }},
            rules,
            {},
            {nullptr, [](const std::string&) { return std::string(); }, results::DataFolder(program.path()), nullptr}});
        window->show();
        EXPECT_TRUE(window->Load());
        b.bench.setFault(kPowerMeterAddress, {.kind = sim::FaultKind::NoReply, .header = "read?"});
        // The set-up window's Cont, as soon as it is shown.
        QObject::connect(&engineer, &QTimer::timeout, [] {
            if (auto* setup = qobject_cast<powermeter::frmSetup*>(QApplication::activeModalWidget()))
                setup->cmdCont()->click();
        });
        engineer.start(0);
    }

    // Runs `act` once, as the engineer's click while the meter's reading is waited for.
    void whileReading(std::function<void()> act)
    {
        QObject::connect(&engineer, &QTimer::timeout, [this, act = std::move(act)] {
            if (!actedAt && b.visa.pending() == "read?") {
                actedAt = steady_clock::now();
                act();
            }
        });
    }

    // Presses Run Test and returns once its handler has returned.
    void runTest()
    {
        window->cmd(0)->click();
        endedAt = steady_clock::now();
    }

    RealClock clock;
    ThreadedBench b{clock, {.seed = BenchSeed(), .timeScale = kPace}};
    TempFolder program;
    shell::RunFlags flags;
    shell::CalPanelSelection selection;
    shell::ChoiceRules rules{b.record, selection};
    powermeter::PassFailLog log{program.path() / "data"};
    std::unique_ptr<frmPwrMtrRun> window;
    QTimer engineer;
    std::optional<steady_clock::time_point> actedAt;
    steady_clock::time_point endedAt;
};

TEST_F(PwrMtrWindowDuringARead, TheCloseBoxEndsItAtOnceAndNothingIsShown)
{
    QSignalSpy finished(window.get(), &frmPwrMtrRun::finished);
    whileReading([this] { window->close(); });
    runTest();
    ASSERT_TRUE(actedAt) << "the run never waited for the reading";
    EXPECT_LT(endedAt - *actedAt, kAtOnce);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(b.prompter.shown().empty()) << b.prompter.lastText();
    EXPECT_TRUE(b.gpib.Answering(instrument::kPowerMeter));
    EXPECT_FALSE(clock.endRequested());
}

TEST_F(PwrMtrWindowDuringARead, QuitEndsItAtOnceAndNothingIsShown)
{
    whileReading([this] { clock.requestEnd(0); });
    runTest();
    ASSERT_TRUE(actedAt) << "the run never waited for the reading";
    EXPECT_LT(endedAt - *actedAt, kAtOnce);
    EXPECT_TRUE(b.prompter.shown().empty()) << b.prompter.lastText();
    EXPECT_EQ(clock.endRequested(), 0);
}

}  // namespace
