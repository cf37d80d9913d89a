#pragma once

#include "platform/handler_gate.h"
#include "powermeter/pm_run.h"
#include "results/ui/certificate_printing.h"
#include "results/ui/uc_printer.h"
#include "shell/choice_rules.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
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

namespace powermeter {

class frmSetup;
class ucLogger;

// What the verification window takes from the program around it.
struct PwrMtrWindowServices {
    PmRunServices run;
    shell::ChoiceRules& selector;  // the task selector's boxes
    platform::PrinterChooser printerChooser;
    std::function<void()> manageResults;
    // The comment input box; returns the new comments (empty after Cancel).
    std::function<std::string(const std::string& current)> askComment;
    std::filesystem::path dataFolder;  // where reports are saved
    // The program session's certificate printing; nothing: no "Print Certificate...".
    results::CertificatePrinting* certificates = nullptr;
};

// The power meter verification window (frmPwrMtrRun). Its Run Test, Manage Results and the menu
// items that wait run through the window's gate; Pause, Abort, Loop and Stop On Failure only set
// what the run reads, so they work while it runs. finished() says how the window ended.
class frmPwrMtrRun : public QWidget, public PmRunView {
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
    void setCounts(int measurements, int failures) override;
    void setStatus(long state) override;
    void setStatusCaption(const std::string& caption) override;
    void showLoopPass(int pass) override;
    void showPaused(bool paused) override;
    bool showSetupMessage(const std::string& text) override;
    void showSetupPicture(const std::filesystem::path& picture) override;
    void showThermalNullWindow(bool shown) override;
    void showLog(const std::string& logText) override;
    void reinitialise() override;
    void printReport(const std::string& text) override;
    void saveReport(const std::string& text) override;
    void stopped() override;

    QPushButton* cmd(int index) const { return cmd_.at(static_cast<std::size_t>(index)); }
    QPlainTextEdit* txtResult() const { return txtResult_; }
    QPlainTextEdit* txtLog() const { return txtLog_; }
    QLabel* lblMeas() const { return lblMeas_; }
    QLabel* lblFail() const { return lblFail_; }
    QLabel* lblLoop() const { return lblLoop_; }
    QAction* mnuSaveAll() const;
    QAction* mnuOnOff() const { return mnuOnOff_; }
    shell::IndicatorLamp* shpStopOnFail() const { return shpStopOnFail_; }
    shell::IndicatorLamp* shpLoop() const { return shpLoop_; }
    ucLogger* logger() const { return ucLogger1_; }
    frmSetup* setupWindow() const { return frmSetup_.get(); }
    shell::ucStatusLabel* statusLabel() const { return ucStatusLabel1_; }
    const RunControls& controls() const { return controls_; }
    PowerMeterRun& logic() { return *run_; }

signals:
    // The window is done: the selector (or the control panel) comes next.
    void finished();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void activate();
    void runTest();
    void showCompiledScript();
    void finish(Ending ending);
    void exitWindow();
    void togglePause();
    void toggleLoop();
    void toggleStopOnFailure();
    void switchLog();
    void clearLog();
    std::string reportText() const;

    PwrMtrWindowServices services_;
    PassFailLog& log_;
    platform::HandlerGate gate_;
    RunControls controls_;
    std::unique_ptr<PowerMeterRun> run_;
    std::unique_ptr<frmSetup> frmSetup_;
    std::unique_ptr<QWidget> frmAdjust_;
    std::array<QPushButton*, 8> cmd_{};
    QPlainTextEdit* txtResult_;
    QPlainTextEdit* txtLog_;
    QLabel* lblMeas_;
    QLabel* lblFail_;
    QLabel* lblLoop_;
    shell::IndicatorLamp* shpLoop_;
    shell::IndicatorLamp* shpStopOnFail_;
    shell::ucStatusLabel* ucStatusLabel1_;
    ucLogger* ucLogger1_;
    results::ucPrinter* ucPrinter1_;
    results::ucFileSaver* ucFileSaver1_;
    QMenuBar* menuBar_ = nullptr;
    shell::ResultOutputItems* outputItems_ = nullptr;
    QMenu* mnuFile_ = nullptr;
    QMenu* mnuLog_ = nullptr;
    QMenu* mnuHelp_ = nullptr;
    QAction* mnuOnOff_ = nullptr;
    std::optional<Ending> ending_;
    bool deactivated_ = false;
};

}  // namespace powermeter
