#include "case_name.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "powermeter/pm_run.h"
#include "powermeter/prepare_instruments.h"
#include "temp_folder.h"
#include "test_bench.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_support;
using powermeter::PowerMeterRun;

// The verification window as the run sees it, remembering what it was shown.
struct FakePmView : powermeter::PmRunView {
    void showReport(const std::vector<std::string>& lines) override { report = lines; }
    void setCounts(int m, int f) override
    {
        measurements = m;
        failures = f;
    }
    void setStatus(long state) override { statuses.push_back(state); }
    void setStatusCaption(const std::string& text) override { caption = text; }
    void showLoopPass(int pass) override { loopPasses.push_back(pass); }
    void showPaused(bool on) override
    {
        if (on)
            ++pauses;
    }
    bool showSetupMessage(const std::string& text) override
    {
        messages.push_back(text);
        return !backAtMessage;
    }
    void showSetupPicture(const std::filesystem::path& picture) override { pictures.push_back(picture); }
    void showThermalNullWindow(bool shown) override { thermalWindow += shown ? 1 : 0; }
    void showLog(const std::string& text) override { log = text; }
    void reinitialise() override { ++reinitialised; }
    void printReport(const std::string& text) override { printed.push_back(text); }
    void saveReport(const std::string& text) override { saved.push_back(text); }
    void stopped() override { ++stops; }

    std::vector<std::string> report;
    int measurements = 0;
    int failures = 0;
    std::vector<long> statuses;
    std::string caption;
    std::vector<int> loopPasses;
    int pauses = 0;
    bool backAtMessage = false;
    std::vector<std::string> messages;
    std::vector<std::filesystem::path> pictures;
    int thermalWindow = 0;
    std::string log;
    int reinitialised = 0;
    std::vector<std::string> printed;
    std::vector<std::string> saved;
    int stops = 0;
};

// The standard bench with the given active application, prepared as the window's loading does,
// and a run whose log lives in a temporary data folder.
struct PmBench {
    explicit PmBench(const std::string& application = "K3101A", const std::string& revision = "")
    {
        sim::T530Config config = t530Config(4);
        if (!revision.empty()) {
            for (sim::InstalledTestApplication& installed : config.testApplications) {
                if (installed.model == application)
                    installed.revision = revision;
            }
        }
        config.activeTestApplication = application;
        t.addPowerMeter();
        t.addTestSet(config);
        t.addGenerator();
        t.gpib.Check();
        prepared = powermeter::PrepareInstruments(t.gpib, t.record, t.prompter);
        t.bench.transcript().clear();
        t.prompter.forget();
        log.SwitchOn();
    }

    PowerMeterRun::RunEnd run()
    {
        pmRun = std::make_unique<PowerMeterRun>(
            powermeter::PmRunServices{t.gpib, t.record, t.prompter, t.clock, flags, log, runtimeDataFolder(), "en_US",
                                      [] {
                                          std::tm local{};
                                          local.tm_year = 126;
                                          local.tm_mon = 11;
                                          local.tm_mday = 13;
                                          local.tm_hour = 9;
                                          return local;
                                      }},
            view, controls);
        return pmRun->Run();
    }

    // The report's rows of dB measurements.
    std::vector<std::string> rows(const std::string& name) const
    {
        std::vector<std::string> found;
        for (const std::string& line : view.report) {
            if (line.rfind(name, 0) == 0)
                found.push_back(line);
        }
        return found;
    }

    static double megahertz(const std::string& row)
    {
        const std::size_t at = row.find(" at ");
        return platform::parseDecimal(row.substr(at + 4, row.find(" MHz") - at - 4)).value_or(0);
    }
    static double actual(const std::string& row) { return platform::parseDecimal(platform::trim(row.substr(55, 10))).value_or(99); }

    TestBench t;
    TempFolder data;
    shell::RunFlags flags;
    powermeter::PassFailLog log{data.path()};
    FakePmView view;
    powermeter::RunControls controls{.stopOnFailure = false};
    std::unique_ptr<PowerMeterRun> pmRun;
    bool prepared = false;
};

struct Family {
    const char* name;
    const char* application;
    const char* revision;
    const char* row;  // a measurement name of the family's script
    bool thermalNull;
    int measurements;  // in one pass
};

class FamilyScript : public testing::TestWithParam<Family> {};

// Each family's script runs on a healthy bench and passes; every reported error is what the
// bench's hidden receiver and sensor errors make it, so a wrong sign or a skipped reference shows.
TEST_P(FamilyScript, PassesOnAHealthyBenchWithTheErrorsThePhysicsGive)
{
    const Family c = GetParam();
    PmBench b(c.application, c.revision);
    ASSERT_TRUE(b.prepared) << testing::PrintToString(b.t.promptTexts());
    EXPECT_EQ(b.run(), PowerMeterRun::RunEnd::Stopped);
    EXPECT_TRUE(b.t.prompter.shown().empty()) << testing::PrintToString(b.t.promptTexts());
    EXPECT_EQ(b.flags.PowerMeterVerifyStatus, "PASS");
    EXPECT_EQ(b.view.failures, 0);
    const std::vector<std::string> rows = b.rows(c.row);
    ASSERT_EQ(rows.size(), 9u) << testing::PrintToString(b.view.report);
    const sim::BenchTruth& truth = b.t.bench.signalModel().truth();
    for (const std::string& row : rows) {
        const double f = PmBench::megahertz(row) * 1e6;
        EXPECT_NEAR(PmBench::actual(row), truth.receiverError(f) - truth.sensorError(f), 0.025) << row;
    }
    EXPECT_EQ(b.view.report.back(), "Summary: " + std::to_string(c.measurements) + " measurements made, 0 failures.");
    EXPECT_EQ(b.view.thermalWindow, c.thermalNull ? 1 : 0);
    EXPECT_EQ(b.view.messages.size(), 1u);
    EXPECT_EQ(b.view.pictures.front().filename(), "pmv-splitter.bmp");
    EXPECT_NE(b.view.log.find("Pass       12/13/2026  09:00:00"), std::string::npos) << b.view.log;
    EXPECT_EQ(b.view.caption, "Done with test.");
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyScript,
                         testing::Values(Family{"Gsm", "K3101A", "", "TX power error", false, 18},
                                         Family{"Cdma", "K3103B", "A.11.20", "Digital average power error", true, 28},
                                         Family{"Wcdma", "K3104A", "A.09.20", "Average TX power error", true, 19}),
                         testing_support::CaseName());

}  // namespace
