// Linkwright run as an installed program: nothing of its own beside it in <prefix>/bin, its
// delivered data in <prefix>/share/linkwright, made read-only, and the user's data folder from
// XDG_DATA_HOME. The whole program is put together as main does and driven through its windows
// on the simulated bench, one run of each task that writes; every file it writes must be in the
// user's data folder, and nothing beside the program may change.
//
// LINKWRIGHT_PACKAGE_ROOT names an extracted package: its usr/ is then the installation, so the
// package's own data is what the program runs on.
#include "app/linkwright/linkwright_program.h"
#include "powermeter/ui/frm_pwr_mtr_run.h"
#include "powermeter/ui/frm_setup.h"
#include "results/file_saver.h"
#include "results/ui/frm_pwr_mtr_results.h"
#include "sim/sim_visa.h"
#include "sourcecal/ui/frm_cal_setup.h"
#include "sourcecal/ui/frm_control_panel.h"
#include "find_action.h"
#include "screenshot.h"
#include "temp_folder.h"
#include "visa/tracing_visa.h"
#include "test_bench.h"

#include "platform/atomic_file.h"
#include "platform/manual_clock.h"
#include "platform/text_file.h"
#include "platform/scripted_prompter.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

template <typename Window>
Window* shownWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window != nullptr && window->isVisible())
            return window;
    return nullptr;
}

// Presses a button of every modal window of one kind as soon as it shows, as the engineer
// confirming the cabling or the set-up would.
template <typename Window>
struct Confirmer {
    explicit Confirmer(QPushButton* (Window::*button)() const)
    {
        QObject::connect(&timer, &QTimer::timeout, [button] {
            if (auto* window = qobject_cast<Window*>(QApplication::activeModalWidget()))
                (window->*button)()->click();
        });
        timer.start(0);
    }
    QTimer timer;
};

// Runs `step` once the task's window is up, from inside the task.
void whenShown(std::function<void()> step)
{
    QTimer::singleShot(0, std::move(step));
}

// Converts the run's saved report to CSV in the results manager's viewer.
void convertSavedReport(results::frmPwrMtrResults& selector)
{
    const QList<QListWidgetItem*> saved = selector.lst1()->findItems("-001.txt", Qt::MatchContains);
    ASSERT_EQ(saved.size(), 1) << "the results manager does not list the saved report";
    selector.openViewer(selector.lst1()->row(saved[0]))->cmd(3)->click();
}

using Snapshot = std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>>;

// Every file below `folder` with its size and time of last change.
Snapshot snapshot(const fs::path& folder)
{
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path()] = {entry.file_size(), entry.last_write_time()};
    return files;
}

// The files added, changed or removed between two snapshots.
std::vector<std::string> changes(const Snapshot& before, const Snapshot& after)
{
    std::vector<std::string> changed;
    for (const auto& [file, state] : after)
        if (auto was = before.find(file); was == before.end() || was->second != state)
            changed.push_back(file.string());
    for (const auto& [file, state] : before)
        if (!after.count(file))
            changed.push_back(file.string() + " (removed)");
    return changed;
}

void setWritable(const fs::path& folder, bool writable)
{
    const auto change = [writable](const fs::path& path) {
        fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        writable ? fs::perm_options::add : fs::perm_options::remove);
    };
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        change(entry.path());
    change(folder);
}

struct NoBenchproof : platform::ProcessStarter {
    bool start(const fs::path&) override { return false; }
};

struct InstalledLinkwright : testing::Test {
    InstalledLinkwright()
    {
        if (const char* package = std::getenv("LINKWRIGHT_PACKAGE_ROOT"); package != nullptr && *package != '\0') {
            fs::copy(fs::path(package) / "usr", prefix, fs::copy_options::recursive);
        } else {
            fs::create_directories(prefix / "bin");
            fs::create_directories(share.parent_path());
            fs::copy(testing_support::runtimeDataFolder(), share, fs::copy_options::recursive);
        }
        // As delivered, but with the trace on and the bench the tests run on.
        testing_support::ReplaceInFile(share / "Linkwright.ini", "Trace = no", "Trace = yes");
        testing_support::ReplaceInFile(share / "SimBench.ini", "Seed = 1\n", "Seed = " + std::to_string(testing_support::BenchSeed()) + "\n");
        setWritable(prefix, false);
        before = snapshot(prefix);
        if (const char* xdg = std::getenv("XDG_DATA_HOME"))
            savedXdg = xdg;
        setenv("XDG_DATA_HOME", (root.path() / "user").c_str(), 1);
    }
    ~InstalledLinkwright() override
    {
        if (savedXdg)
            setenv("XDG_DATA_HOME", savedXdg->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        setWritable(prefix, true);
    }

    std::vector<std::string> promptTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& shown : prompter.shown())
            texts.push_back(shown.prompt.title + ": " + shown.prompt.text);
        return texts;
    }

    TempFolder root;
    fs::path prefix = root.path() / "usr";
    fs::path share = prefix / "share" / platform::kInstalledDataName;
    Snapshot before;
    std::optional<std::string> savedXdg;
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    NoBenchproof starter;
};

TEST_F(InstalledLinkwright, WritesEveryFileIntoTheUsersDataFolderAndNothingBesideItself)
{
    const platform::ProgramFolders folders = platform::LocateFolders(prefix / "bin");
    ASSERT_EQ(folders.readOnly, share);
    ASSERT_EQ(folders.writable, root.path() / "user" / platform::kInstalledDataName);

    // What an earlier version left where it kept them: the pass/fail log among the reports, a
    // verification report beside them. Both go on where they now belong.
    const std::string earlierRecord = "T530 K3101 (GSM Mobile)^US44010123^RF Power^Pass^12/13/2026^09:00:00^\r\n";
    const std::string earlierReport = "Serial Number: US44010123\r\nDATE: Sunday, December 13, 2026, 9:00:00 a\r\n";
    fs::create_directories(folders.writable / "data");
    platform::ReplaceFile(folders.writable / "data" / "datalog.txt", earlierRecord);
    platform::ReplaceFile(folders.writable / "US44010123.txt", earlierReport);

    shell::frmChoices window(folders.readOnly, results::DataFolder(folders.writable), clock);
    app::LinkwrightProgram program(window, folders, prompter, clock, starter, app::IoThread::Caller);
    program.start();
    ASSERT_TRUE(window.isVisible()) << testing::PrintToString(promptTexts());
    EXPECT_TRUE(window.lblInstInfo()->text().contains("T530")) << window.lblInstInfo()->text().toStdString();

    Confirmer<sourcecal::frmCalSetup> cabling(&sourcecal::frmCalSetup::cmdOK);
    Confirmer<powermeter::frmSetup> setup(&powermeter::frmSetup::cmdCont);
    // A calibration of the source (its backup and record), then its verification (the report).
    for (const auto button : {&sourcecal::frmControlPanel::cmdCal, &sourcecal::frmControlPanel::cmdVerify}) {
        whenShown([button] {
            if (auto* panel = shownWindow<sourcecal::frmControlPanel>())
                (panel->*button)()->click();
        });
        ASSERT_TRUE(program.tasks().run(shell::Task::ControlPanel));
    }
    // A power meter verification (the pass/fail log), its results saved and converted to CSV
    // through the results manager.
    whenShown([] {
        // Found: the task shows its window before its event loop runs this.
        powermeter::frmPwrMtrRun& run = *shownWindow<powermeter::frmPwrMtrRun>();
        run.cmd(0)->click();
        testing_support::FindAction(run, "Sa&ve Current Results")->trigger();
        whenShown([] {
            results::frmPwrMtrResults& selector = *shownWindow<results::frmPwrMtrResults>();
            convertSavedReport(selector);
            selector.accept();
        });
        run.cmd(1)->click();
        run.close();
    });
    ASSERT_TRUE(program.tasks().run(shell::Task::PowerMeterVerification));

    auto& bench = dynamic_cast<sim::SimVisa&>(dynamic_cast<visa::TracingVisa&>(program.bus()).inner()).bench();
    EXPECT_EQ(bench.rejectedCommands(), std::vector<std::string>{});
    EXPECT_EQ(changes(before, snapshot(prefix)), std::vector<std::string>{}) << "the program wrote beside itself";
    struct Kind {
        const char* what;
        std::regex where;  // relative to the user's data folder
        int found = 0;
    };
    std::vector<Kind> kinds{{"the I/O trace", std::regex(R"(logs/visa-trace\.txt)")},
                            {"the simulated bench's state", std::regex(R"(SimBench\.state)")},
                            {"the verification's run record",
                             std::regex(R"(data/Calibration records/[^/]+/[0-9-]+-sourceverification\.json)")},
                            {"the power meter pass's run record",
                             std::regex(R"(data/Calibration records/[^/]+/[0-9-]+-powermeter\.json)")},
                            {"the calibration record", std::regex(R"(data/Calibration records/[^/]+/[^/]+\.json)")},
                            {"the calibration backup", std::regex(R"(data/[^/]+\.calbak)")},
                            {"the verification report", std::regex(R"(data/[A-Z0-9]+\.txt)")},
                            {"the pass/fail log", std::regex(R"(logs/datalog\.txt)")},
                            {"the saved report", std::regex(R"(data/[^/]+[0-9]{3}\.txt)")},
                            {"its CSV conversion", std::regex(R"(data/[^/]+[0-9]{3}\.csv)")}};
    for (const auto& entry : fs::recursive_directory_iterator(folders.writable)) {
        if (!entry.is_regular_file())
            continue;
        const std::string file = entry.path().lexically_relative(folders.writable).generic_string();
        const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                       [&file](const Kind& k) { return std::regex_match(file, k.where); });
        if (kind == kinds.end())
            ADD_FAILURE() << "the program wrote " << file << ", which is no kind of file it is known to write";
        else
            ++kind->found;
    }
    for (const auto& [file, earlier] : {std::pair{fs::path("logs/datalog.txt"), earlierRecord},
                                        std::pair{fs::path("data/US44010123.txt"), earlierReport}}) {
        std::string text;
        ASSERT_TRUE(platform::ReadWholeFile(folders.writable / file, &text)) << file;
        EXPECT_EQ(text.rfind(earlier, 0), 0u) << file << " does not go on from what it held: " << text;
        EXPECT_GT(text.size(), earlier.size()) << file;
    }
    for (const Kind& kind : kinds)
        EXPECT_GT(kind.found, 0) << kind.what << " is not in " << folders.writable << "; prompts: "
                                 << testing::PrintToString(promptTexts());
}

// The task selector as the README shows it: started as main does, the instruments found and the
// test set summarised.
TEST_F(InstalledLinkwright, TheSelectorAsTheReadmeShowsIt)
{
    const platform::ProgramFolders folders = platform::LocateFolders(prefix / "bin");
    shell::frmChoices window(folders.readOnly, results::DataFolder(folders.writable), clock);
    app::LinkwrightProgram program(window, folders, prompter, clock, starter, app::IoThread::Caller);
    program.start();
    ASSERT_TRUE(window.isVisible()) << testing::PrintToString(promptTexts());
    QApplication::processEvents();
    testing_support::TakeScreenshot(window, "linkwright-selector");
}

}  // namespace
