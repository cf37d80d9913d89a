#pragma once

#include "option003/opt003_runner.h"
#include "results/ui/runner_window.h"

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

namespace shell {
class IndicatorLamp;
}

namespace option003 {

// What the runner window takes from the program around it.
struct RunWindowServices {
    Opt003RunnerServices runner;
    bool& factoryFeatures;
    results::RunnerOutputs outputs;
};

// The Option 003 verification window (frmRun): the runner window with its list of tests, the
// "All Tests Selected" lamp and the hidden factory features. Run Test, the menu items that wait
// and Exit run through the window's gate; Pause, Abort, Loop Tests and Stop On Failure only set
// what the run reads at its points, so they work while it runs. finished() tells that the window
// is done.
class frmRun : public results::RunnerWindow, public Opt003RunView {
    Q_OBJECT
public:
    explicit frmRun(RunWindowServices services, QWidget* parent = nullptr);
    ~frmRun() override;

    // Opening: the checks of the test set. A ProgramEnd from them is passed on. The close box
    // during them closes the window once they end, at once when they wait for the test set's
    // restart.
    void Load();

    // Opt003RunView
    void showResult(const std::string& text) override;
    int linesThatFit() const override;
    void setCounts(int measurements, int failures) override { showCounts(measurements, failures); }
    void setStatus(long state) override { showStatus(state); }
    void setStatusCaption(const std::string& caption) override { showStatusCaption(caption); }
    void showLoopPass(int pass) override { RunnerWindow::showLoopPass(pass); }
    void hideLoop() override;
    void running() override { showRunning(); }
    void showPaused(bool paused) override { showHeld(paused); }
    void stopped() override;
    void printReport() override;
    std::optional<std::filesystem::path> saveReport(const std::string& text) override;
    void showWaitingForTestSet(bool waiting) override;
    void showRunEnd(const std::optional<platform::RunEnd>& end) override { RunnerWindow::showRunEnd(end); }

    // The buttons as the window numbers them: Run Test, Select Tests, Pause, Abort, Loop Tests,
    // Stop On Failure.
    QPushButton* cmd1(int index) const;
    QListWidget* lstTests() const { return lstTests_; }
    QLabel* lblFactory() const { return lblFactory_; }
    shell::IndicatorLamp* shpAllTests() const { return shpAllTests_; }
    Opt003Runner& logic() { return *runner_; }
    const Opt003Controls& controls() const { return controls_; }
    bool ended() const { return ended_; }

signals:
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runTest() override;
    void togglePause() override;
    void abortPressed() override;
    void toggleLoop() override;
    void abortBeforeClosing() override;
    void exitWindow() override;
    bool hasEnded() const override { return ended_; }
    void closeNow() override;
    bool holdCloseWhileOpening() override;
    bool abortableUnpaused() const override { return waitingForTestSet_; }

    void fillTests();
    void testsClicked();
    void toggleFactoryFeatures();

    RunWindowServices windowServices_;
    Opt003Controls controls_;
    std::unique_ptr<Opt003Runner> runner_;
    QPushButton* cmdSelectTests_;
    QListWidget* lstTests_;
    QLabel* lblFactory_;
    shell::IndicatorLamp* shpAllTests_;
    bool ended_ = false;
    bool loading_ = false;          // Load's checks (and the switch they may make) go on
    bool closeAfterLoading_ = false;
    bool waitingForTestSet_ = false;
};

}  // namespace option003
