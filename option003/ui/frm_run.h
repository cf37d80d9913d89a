#pragma once

#include "option003/opt003_runner.h"
#include "platform/handler_gate.h"
#include "results/ui/certificate_printing.h"
#include "results/ui/uc_printer.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

namespace results {
class ucFileSaver;
}
namespace shell {
class IndicatorLamp;
class ResultOutputItems;
class ucStatusLabel;
}

namespace option003 {

// What the runner window takes from the program around it.
struct RunWindowServices {
    Opt003RunnerServices runner;
    bool& factoryFeatures;
    platform::PrinterChooser printerChooser;
    // The comment input box; returns the new comments (empty after Cancel).
    std::function<std::string(const std::string& current)> askComment;
    std::filesystem::path dataFolder;  // where reports are saved
    // The program session's certificate printing; nothing: no "Print Certificate...".
    results::CertificatePrinting* certificates = nullptr;
};

// The Option 003 verification window (frmRun). Run Test, the menu items that wait and Exit run
// through the window's gate; Pause, Abort, Loop Tests and Stop On Failure only set what the run
// reads at its points, so they work while it runs. finished() tells that the window is done.
class frmRun : public QWidget, public Opt003RunView {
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
    void setCounts(int measurements, int failures) override;
    void setStatus(long state) override;
    void setStatusCaption(const std::string& caption) override;
    void showLoopPass(int pass) override;
    void hideLoop() override;
    void running() override;
    void showPaused(bool paused) override;
    void stopped() override;
    void printReport() override;
    void saveReport(const std::string& text) override;
    void showWaitingForTestSet(bool waiting) override;

    QPushButton* cmd1(int index) const { return cmd1_.at(static_cast<std::size_t>(index)); }
    QListWidget* lstTests() const { return lstTests_; }
    QPlainTextEdit* txtResult() const { return txtResult_; }
    QLabel* lblMeas() const { return lblMeas_; }
    QLabel* lblFail() const { return lblFail_; }
    QLabel* lblLoop() const { return lblLoop_; }
    QLabel* lblFactory() const { return lblFactory_; }
    QAction* mnuSaveAll() const;
    QAction* mnuPrintAll() const;
    QAction* mnuSaveCur() const;
    QAction* mnuPrintCur() const;
    QAction* mnuExit() const { return mnuExit_; }
    shell::IndicatorLamp* shpAllTests() const { return shpAllTests_; }
    shell::IndicatorLamp* shpLoop() const { return shpLoop_; }
    shell::IndicatorLamp* shpStopOnFail() const { return shpStopOnFail_; }
    shell::ucStatusLabel* statusLabel() const { return ucStatusLabel1_; }
    Opt003Runner& logic() { return *runner_; }
    const Opt003Controls& controls() const { return controls_; }
    bool ended() const { return ended_; }

signals:
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void fillTests();
    void testsClicked();
    void runTest();
    void togglePause();
    void abort();
    void toggleLoop();
    void toggleStopOnFailure();
    void toggleFactoryFeatures();
    void exitWindow();

    RunWindowServices services_;
    platform::HandlerGate gate_;
    Opt003Controls controls_;
    std::unique_ptr<Opt003Runner> runner_;
    std::array<QPushButton*, 6> cmd1_{};
    QListWidget* lstTests_;
    QPlainTextEdit* txtResult_;
    QLabel* lblMeas_;
    QLabel* lblFail_;
    QLabel* lblLoop_;
    QLabel* lblFactory_;
    shell::IndicatorLamp* shpAllTests_;
    shell::IndicatorLamp* shpLoop_;
    shell::IndicatorLamp* shpStopOnFail_;
    shell::ucStatusLabel* ucStatusLabel1_;
    results::ucPrinter* ucPrinter1_;
    results::ucFileSaver* ucFileSaver1_;
    QMenuBar* menuBar_ = nullptr;
    shell::ResultOutputItems* outputItems_ = nullptr;
    QMenu* mnuFile_ = nullptr;
    QMenu* mnuHelp_ = nullptr;
    QAction* mnuExit_ = nullptr;
    bool ended_ = false;
    bool loading_ = false;          // Load's checks (and the switch they may make) go on
    bool closeAfterLoading_ = false;
    bool paused_ = false;
    bool waitingForTestSet_ = false;
};

}  // namespace option003
