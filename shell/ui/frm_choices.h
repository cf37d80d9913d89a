#pragma once

#include "platform/clock.h"
#include "platform/handler_gate.h"
#include "shell/selector_view.h"
#include "visa/io_trace.h"

#include <QMainWindow>

#include <array>
#include <filesystem>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace shell {

class ChoicesController;
class frmIoTrace;
class ucStatusLabel;

// The task selector window ("Select Action"). It owns the controls and hands every event to the
// controller, which holds the rules. Its handlers run through one gate, since start-up, "Query
// Instrument" and the tasks let events run while they wait; Quit alone bypasses it, so that it
// ends the program from inside any wait.
class frmChoices : public QMainWindow, public SelectorView {
    Q_OBJECT
public:
    // `dataFolder`: where the program keeps what it writes, which the About box names.
    frmChoices(std::filesystem::path programFolder, std::filesystem::path dataFolder, platform::Clock& clock,
               QWidget* parent = nullptr);

    void attach(ChoicesController* controller) { controller_ = controller; }
    // The trace the "I/O Trace" item shows; nothing when the settings leave it off.
    void setIoTrace(visa::IoTrace* trace) { ioTrace_ = trace; }
    // Opens the trace window, or brings it to the front.
    void showIoTrace();
    // Runs the controller's start-up as a handler of this window.
    void start();

    QCheckBox* box(ChoiceBox which) const { return boxes_[static_cast<std::size_t>(which)]; }
    QPushButton* cmdBegin() const { return cmdBegin_; }
    QPushButton* cmdRegister() const { return cmdRegister_; }
    QLabel* lblInstInfo() const { return lblInstInfo_; }
    QLabel* lblVersion() const { return lblVersion_; }
    QPlainTextEdit* txtRunEnds() const { return txtRunEnds_; }
    ucStatusLabel* statusLabel() const { return ucStatusLabel1_; }
    // How many lines of the runs' ends show at once; more scroll.
    static constexpr int kRunEndLinesShown = 4;

    // SelectorView
    void showBox(ChoiceBox which, int value) override;
    void enableBox(ChoiceBox which, bool enabled) override;
    void showSummary(const std::string& text) override;
    void showVersion(const std::string& text) override;
    void setStatusCaption(const std::string& caption) override;
    void setStatusState(long state) override;
    void setRegisterCaption(const std::string& caption) override;
    void setRegisterRed(bool red) override;
    void showRunEnds(const std::string& text) override;
    void showWindow() override;
    void hideWindow() override;
    bool windowVisible() const override { return isVisible(); }
    void openHelp() override;
    void openAbout() override;
    void quitProgram() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildFrame(const char* objectName, const char* title, std::initializer_list<ChoiceBox> members);
    void buildMenus();
    void offerWhileRunning(bool running);
    template <typename Handler>
    bool forward(Handler handler);

    std::filesystem::path programFolder_;
    std::filesystem::path dataFolder_;
    platform::HandlerGate gate_;
    ChoicesController* controller_ = nullptr;
    visa::IoTrace* ioTrace_ = nullptr;
    frmIoTrace* traceWindow_ = nullptr;
    std::array<QCheckBox*, kChoiceBoxCount> boxes_{};
    std::array<QWidget*, 2> frames_{};
    std::vector<QAction*> waitingControls_;
    QPushButton* cmdBegin_;
    QPushButton* cmdRegister_;
    QPushButton* cmdResultsChoices_;
    QPushButton* cmdQuitChoices_;
    QLabel* lblChoices_;
    QLabel* lblVersion_;
    QLabel* lblInstInfo_;
    QPlainTextEdit* txtRunEnds_;
    ucStatusLabel* ucStatusLabel1_;
};

}  // namespace shell
