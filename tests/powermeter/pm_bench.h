/*
 * Sets up a simulated bench on which a test can execute one power meter verification and inspect
 * what it did. PmBench builds and prepares the instruments in its constructor; a test then adjusts
 * its members and calls run(), which hands them to a new PowerMeterRun. The run reports into
 * FakePmView, which stores what it is shown and answers from preset fields. Faults, records,
 * script folder and locale must be set before run(), while controls may also change during it,
 * from a clock callback.
 */
#pragma once

#include "platform/text.h"
#include "powermeter/pass_fail_log.h"
#include "powermeter/pm_run.h"
#include "powermeter/prepare_instruments.h"
#include "shell/run_flags.h"
#include "temp_folder.h"
#include "test_bench.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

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
    // Only the start of a hold counts; the call that ends one changes nothing, so pauses is the
    // number of holds and not of calls.
    void showPaused(bool on) override
    {
        if (on)
            ++pauses;
    }
    bool showSetupMessage(const std::string& text) override
    {
        messages.push_back(text);
        // False is the engineer going back, which aborts the pass; by default the message is
        // accepted.
        return !backAtMessage;
    }
    void showSetupPicture(const std::filesystem::path& picture) override { pictures.push_back(picture); }
    void showThermalNullWindow(bool shown) override { thermalWindow += shown ? 1 : 0; }
    void showLog(const std::string& text) override { log = text; }
    void reinitialise() override { ++reinitialised; }
    void printReport(const std::string& text) override { printed.push_back(text); }
    std::optional<std::filesystem::path> saveReport(const std::string& text) override
    {
        saved.push_back(text);
        return savedAs;
    }
    void stopped() override { ++stops; }
    // Empty values are kept too: the run clears the status line when it starts, so the first entry
    // is empty and the last holds the result.
    void showRunEnd(const std::optional<platform::RunEnd>& end) override { runEnds.push_back(end); }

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
    std::optional<std::filesystem::path> savedAs;  // where a save says the report went
    int stops = 0;
    std::vector<std::optional<platform::RunEnd>> runEnds;  // as the status line was given them
};

// The standard bench with the given active application, prepared as the window's loading does,
// and a run whose log lives in a temporary data folder.
struct PmBench {
    explicit PmBench(const std::string& application = "K3101A", const std::string& revision = "",
                     double timeScale = 1.0, std::uint32_t seed = BenchSeed())
        : t(runtimeDataFolder() / "InstrInfo.txt", timeScale, seed)
    {
        sim::T530Config config = t530Config(4);
        config.testApplications.insert(config.testApplications.end(),
                                       {{"K3102A", "A.04.10", "AMPS/136 Mobile Test"},
                                        {"K3105A", "A.01.00", "GPRS Mobile Test"},
                                        {"K3106A", "A.03.20", "1xEV-DO Mobile Test"},
                                        {"K3107A", "A.02.00", "GSM/AMPS Mobile Test", "GSM_AMPS", "GPRS"},
                                        {"K3110A", "A.04.30", "GSM/GPRS Mobile Test", "GSM/GPRS", "GSM/GPRS"}});
        // Only the entry for the chosen application takes the revision, and an empty one keeps the
        // configured value. Revisions matter because the script's steps can depend on them: K3104A
        // does the thermal null at A.09.20 but not at A.09.00.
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
        // Kept for the test to assert, since a constructor cannot use the ASSERT macros.
        prepared = powermeter::PrepareInstruments(t.gpib, t.record, t.prompter);
        // Preparation has its own bus traffic and may prompt. Dropping both here lets tests
        // compare the transcript and the prompts with those of the run alone.
        t.bench.transcript().clear();
        t.prompter.forget();
        log.SwitchOn();
    }

    powermeter::PowerMeterRun::RunEnd run()
    {
        // Held in a member rather than a local so that clock callbacks can call Abort() or
        // PauseClicked() while Run() is still working, and a test can ask for the last end
        // afterwards. Each call replaces the earlier run.
        pmRun = std::make_unique<powermeter::PowerMeterRun>(
            powermeter::PmRunServices{t.gpib, t.record, t.prompter, t.clock, flags, log, programFolder, locale,
                                      [] { return DecemberThirteenth(9, 0, 0); },
                                      records},
            view, controls);
        return pmRun->Run();
    }

    // The report's rows of dB measurements.
    std::vector<std::string> rows(const std::string& name) const
    {
        std::vector<std::string> found;
        for (const std::string& line : view.report) {
            // A search limited to position 0 makes this a prefix test, so a name found further
            // along a line does not match.
            if (line.rfind(name, 0) == 0)
                found.push_back(line);
        }
        return found;
    }

    static double megahertz(const std::string& row)
    {
        // In a row starting "TX power error at 824.01 MHz", " at " is found at 14, the number
        // starts at 18 and " MHz" at 24, so 24 - 14 - 4 = 6 characters are parsed. The row must
        // hold both marks.
        const std::size_t at = row.find(" at ");
        return platform::parseDecimal(row.substr(at + 4, row.find(" MHz") - at - 4)).value_or(0);
    }
    // The measured value sits in the ten columns from 55; a row shorter than that makes substr
    // throw. Unreadable text becomes 99 dB, far from any expected error, so a comparison fails
    // instead of matching a harmless 0.
    static double actual(const std::string& row) { return platform::parseDecimal(platform::trim(row.substr(55, 10))).value_or(99); }

    TestBench t;
    TempFolder data;
    std::filesystem::path programFolder = runtimeDataFolder();
    std::string locale = "en_US";  // the user's
    shell::RunFlags flags;
    // Takes its path from data, so data must stay declared above it. Likewise pmRun stands below
    // the flags, log, view and controls it is given, and is destroyed before them.
    powermeter::PassFailLog log{data.path()};
    FakePmView view;
    // Off so that a failing measurement does not hold the run waiting for a Resume that no test
    // code would give.
    powermeter::RunControls controls{.stopOnFailure = false};
    std::unique_ptr<powermeter::PowerMeterRun> pmRun;
    bool prepared = false;
    std::optional<results::RunRecordSettings> records;  // none unless a test keeps them
};

}  // namespace testing_support
