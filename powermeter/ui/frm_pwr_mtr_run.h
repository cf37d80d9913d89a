#pragma once

#include "powermeter/pm_run.h"
#include "results/ui/runner_window.h"
#include "shell/choice_rules.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace powermeter {

class frmSetup;
class ucLogger;

// What the verification window takes from the program around it.
struct PwrMtrWindowServices {
    PmRunServices run;
    shell::ChoiceRules& selector;  // the task selector's boxes
    std::function<void()> manageResults;
    results::RunnerOutputs outputs;
};

// The power meter verification window (frmPwrMtrRun): the runner window with Manage Results, the
// pass/fail log and its menu, the set-up and thermal null windows, and the program's version.
// Its Run Test, Manage Results and the menu items that wait run through the window's gate;
// Pause, Abort, Loop and Stop On Failure only set what the run reads, so they work while it
// runs. finished() says how the window ended.
class frmPwrMtrRun : public results::RunnerWindow, public PmRunView {
    Q_OBJECT
public:
    explicit frmPwrMtrRun(PwrMtrWindowServices services, QWidget* parent = nullptr);
    ~frmPwrMtrRun() override;

    // Loading: the instruments checked and prepared. False when they are not all there (the
    // user has been told and RunAborted is set).
    bool Load();

    enum class Ending { ShowSelector, HandOverToControlPanel };
    std::optional<Ending> ending() const { return ending_; }

    // PmRunView
    void showReport(const std::vector<std::string>& lines) override;
    void setCounts(int measurements, int failures) override { showCounts(measurements, failures); }
    void setStatus(long state) override { showStatus(state); }
    void setStatusCaption(const std::string& caption) override { showStatusCaption(caption); }
    void showLoopPass(int pass) override { RunnerWindow::showLoopPass(pass); }
    void showPaused(bool paused) override { showHeld(paused); }
    bool showSetupMessage(const std::string& text) override;
    void showSetupPicture(const std::filesystem::path& picture) override;
    void showThermalNullWindow(bool shown) override;
    void showLog(const std::string& logText) override;
    void reinitialise() override;
    void printReport(const std::string& text) override;
    std::optional<std::filesystem::path> saveReport(const std::string& text) override;
    void stopped() override;
    void showRunEnd(const std::optional<platform::RunEnd>& end) override { RunnerWindow::showRunEnd(end); }

    // The buttons as the window numbers them: Run Test, Manage Results, (none), (none), Pause,
    // Abort, Loop Tests, Stop On Failure.
    QPushButton* cmd(int index) const;
    QPlainTextEdit* txtLog() const { return txtLog_; }
    QAction* mnuOnOff() const { return mnuOnOff_; }
    ucLogger* logger() const { return ucLogger1_; }
    frmSetup* setupWindow() const { return frmSetup_.get(); }
    const RunControls& controls() const { return controls_; }
    PowerMeterRun& logic() { return *run_; }

signals:
    // The window is done: the selector (or the control panel) comes next.
    void finished();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runTest() override;
    void togglePause() override;
    void abortPressed() override;
    void toggleLoop() override;
    void abortBeforeClosing() override;
    void exitWindow() override;
    bool hasEnded() const override { return ending_.has_value(); }
    void closeNow() override { finish(Ending::ShowSelector); }

    void buildMenus();
    void activate();
    void showCompiledScript();
    void finish(Ending ending);
    void switchLog();
    void clearLog();
    std::string reportText() const;

    PwrMtrWindowServices windowServices_;
    PassFailLog& log_;
    RunControls controls_;
    std::unique_ptr<PowerMeterRun> run_;
    std::unique_ptr<frmSetup> frmSetup_;
    std::unique_ptr<QWidget> frmAdjust_;
    QPushButton* cmdManageResults_;
    QPlainTextEdit* txtLog_;
    ucLogger* ucLogger1_;
    QAction* mnuOnOff_ = nullptr;
    std::optional<Ending> ending_;
    bool deactivated_ = false;
};

}  // namespace powermeter
