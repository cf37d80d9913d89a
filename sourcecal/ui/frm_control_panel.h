#pragma once

#include "platform/handler_gate.h"
#include "results/ui/certificate_printing.h"
#include "sourcecal/control_panel.h"
#include "sourcecal/ui/frm_results.h"

#include <QWidget>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace sourcecal {

class frmHistory;

// The calibration control panel (frmControlPanel): the sources and ports to calibrate, and the
// Calibrate, Verification, Help and Quit buttons. It owns its two run windows; every handler runs
// through the window's gate, since the sequences wait. When a sequence hands back to the task
// selector, the panel says so with panelClosed(); hiding it during a sequence ends nothing.
class frmControlPanel : public QWidget, public ControlPanelView {
    Q_OBJECT
public:
    frmControlPanel(ControlPanelServices services, const std::filesystem::path& programFolder, QWidget* parent = nullptr);
    ~frmControlPanel() override;

    // ControlPanelView
    void showPanel() override;
    void hidePanel() override;
    void setCaption(const std::string& caption) override;
    void setStatus(const std::string& text, bool visible) override;
    void enableSource2Choices(bool enabled) override;
    void enableOutOnlyChoices(bool enabled) override;
    void showOutOnlyChoices() override;
    void selectFirstChoices() override;
    int sourceChoice() const override;
    int portChoice() const override;
    void showSetupWindow(SetupWindow window) override;
    RunWindow& resultsWindow() override { return *frmResults_; }
    RunWindow& verifyWindow() override { return *frmVerify_; }
    void showHelp() override;

    QPushButton* cmdCal() const { return cmdCal_; }
    QPushButton* cmdVerify() const { return cmdVerify_; }
    QPushButton* cmdQuit() const { return cmdQuit_; }
    QPushButton* cmdHistory() const { return cmdHistory_; }
    QPushButton* cmdCertificate() const { return cmdCertificate_; }
    // The program session's certificate printing: "Print Certificate..." here and in the history.
    void setCertificatePrinting(results::CertificatePrinting* printing);
    frmHistory* historyWindow() const { return frmHistory_.get(); }
    QRadioButton* optSources(int i) const { return optSources_[static_cast<std::size_t>(i)]; }
    QRadioButton* optPort(int i) const { return optPort_[static_cast<std::size_t>(i)]; }
    frmResults* resultsDialog() const { return frmResults_.get(); }
    frmResults* verifyDialog() const { return frmVerify_.get(); }
    // What the panel says of the runs it made, or of the one ending.
    QPlainTextEdit* txtStatus() const { return txtStatus_; }
    static constexpr int kStatusLinesShown = 4;
    ControlPanel& logic() { return *panel_; }

    // Runs a handler of the panel through its gate.
    void handle(const std::function<void(ControlPanel&)>& handler);
    bool finished() const { return finished_; }

signals:
    void panelClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void finish();
    // Quit and the frame's close box: during a run, it stops at once and the Quit follows.
    void quit();
    void showHistory();
    void printCertificate();

    std::filesystem::path programFolder_;
    shell::RunFlags& flags_;
    platform::Clock& clock_;
    platform::HandlerGate gate_;
    std::unique_ptr<frmResults> frmResults_;
    std::unique_ptr<frmResults> frmVerify_;
    std::array<QRadioButton*, 3> optSources_{};
    std::array<QRadioButton*, 3> optPort_{};
    QPushButton* cmdCal_;
    QPushButton* cmdVerify_;
    QPushButton* cmdHelp_;
    QPushButton* cmdQuit_;
    QPushButton* cmdHistory_;
    QPushButton* cmdCertificate_;
    std::optional<CalRecordSettings> records_;
    platform::Prompter& prompter_;
    results::CertificatePrinting* certificates_ = nullptr;
    std::unique_ptr<frmHistory> frmHistory_;
    QLabel* lblHelp_;
    QPlainTextEdit* txtStatus_;
    std::unique_ptr<ControlPanel> panel_;
    bool finished_ = false;
};

}  // namespace sourcecal
