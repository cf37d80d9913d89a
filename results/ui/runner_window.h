#pragma once

#include "platform/clock.h"
#include "platform/handler_gate.h"
#include "platform/prompter.h"
#include "platform/run_end.h"
#include "platform/ui/print_dialog.h"
#include "results/run_record.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

namespace shell {
class IndicatorLamp;
class ResultOutputItems;
class ucStatusLabel;
}

namespace results {

class CertificatePrinting;
class ucFileSaver;
class ucPrinter;

// What the program gives a runner's window for its reports.
struct RunnerOutputs {
    platform::PrinterChooser printerChooser;
    // The comment input box; returns the new comments (empty after Cancel).
    std::function<std::string(const std::string& current)> askComment;
    std::filesystem::path dataFolder;  // where reports are saved
    // The program session's certificate printing; nothing: no "Print Certificate...".
    CertificatePrinting* certificates = nullptr;
};

// What a runner's window shares with the run it shows.
struct RunnerWindowServices {
    platform::Prompter& prompter;
    platform::Clock& clock;
    RunnerOutputs outputs;
    // The run's flags the window's controls set.
    bool& saveAll;
    bool& printAll;
    bool& stopOnFailure;
};

// The part of a runner's window (the Option 003 runner, the power meter verification) that both
// have: the report box; Run Test, Pause, Abort, Loop Tests and Stop On Failure with their lamps;
// the counts and the loop pass; the status line; the saving and printing controls with the File
// menu's report items, comment and certificate; and the gate that every button and menu item
// that waits runs through, so a second press or a close during a wait is safe. A runner's window
// adds its own controls, says where they go (arrange) and what its run does (the hooks below).
class RunnerWindow : public QWidget {
    Q_OBJECT
public:
    ~RunnerWindow() override;

    QPlainTextEdit* txtResult() const { return txtResult_; }
    QLabel* lblMeas() const { return lblMeas_; }
    QLabel* lblFail() const { return lblFail_; }
    QLabel* lblLoop() const { return lblLoop_; }
    shell::IndicatorLamp* shpLoop() const { return shpLoop_; }
    shell::IndicatorLamp* shpStopOnFail() const { return shpStopOnFail_; }
    shell::ucStatusLabel* statusLabel() const { return statusLabel_; }
    QAction* mnuSaveAll() const;
    QAction* mnuPrintAll() const;
    QAction* mnuSaveCur() const;
    QAction* mnuPrintCur() const;
    QAction* mnuExit() const { return mnuExit_; }

protected:
    explicit RunnerWindow(RunnerWindowServices services, QWidget* parent = nullptr);

    // What the report items of the File menu do with the report shown.
    struct ReportActions {
        std::function<void()> save;
        std::function<void()> print;
    };
    // The File menu: the report items, "&Add Comment" for `comments`, "Print Ce&rtificate..."
    // of the test set's latest run of `kind` (when there is certificate printing), "E&xit".
    struct FileMenu {
        ReportActions report;
        std::string& comments;
        std::function<std::string()> testSetSerial;
        RunKind kind;
    };
    void buildFileMenu(FileMenu menu);
    // Where a window's own controls go: its buttons above Pause and Abort, a lamp of its own
    // above the loop's, what goes below the saving and printing controls, what beside the
    // status line.
    struct Arrangement {
        std::vector<QWidget*> buttons;
        QWidget* lamp = nullptr;
        QWidget* below = nullptr;
        QWidget* besideStatus = nullptr;
    };
    void arrange(QWidget* reportArea, const Arrangement& own);
    // A button of the window's own that, like Run Test, is for the time between runs.
    void betweenRuns(QPushButton* button) { betweenRuns_.push_back(button); }

    void showCounts(int measurements, int failures);
    void showStatus(long state);
    void showStatusCaption(const std::string& caption);
    void showLoopPass(int pass);
    // How the last run ended, in words after the status line's own; nothing takes it away.
    void showRunEnd(const std::optional<platform::RunEnd>& end);
    // Pause reads Resume while the run is held, and Abort is offered then (and whenever
    // abortableUnpaused says so).
    void showHeld(bool held);
    void refreshAbort();
    // The run started: Pause is offered, the menus and the buttons for between runs are not.
    void showRunning();
    // The run ended: the window is ready for the next one, the loop and stop-on-failure off.
    void showStopped();
    // While the window opens (the instruments checked, the test set switched), what starts or sets
    // up a run is not offered: it would meet a window that is not ready.
    void offerRunControls(bool offered);
    void toggleStopOnFailure();

    // The window's run, as the shared controls need it: Run Test (through the gate), Pause,
    // Abort, Loop Tests, and the abort a close box asks for while a run goes on.
    virtual void runTest() = 0;
    virtual void togglePause() = 0;
    virtual void abortPressed() = 0;
    virtual void toggleLoop() = 0;
    virtual void abortBeforeClosing() = 0;
    // File > Exit, through the gate.
    virtual void exitWindow() = 0;
    // The window is done: it closes at once.
    virtual bool hasEnded() const = 0;
    // The close box, once no run holds the window.
    virtual void closeNow() = 0;
    // The close box or E&xit while the window opens: held for the opening to end; true when it is.
    virtual bool holdCloseWhileOpening() { return false; }
    virtual bool abortableUnpaused() const { return false; }

    void closeEvent(QCloseEvent* event) override;

    RunnerWindowServices services_;
    platform::HandlerGate gate_;
    QPushButton* runButton_;
    QPushButton* pauseButton_;
    QPushButton* abortButton_;
    QPushButton* loopButton_;
    QPushButton* stopOnFailureButton_;
    QPlainTextEdit* txtResult_;
    QLabel* lblMeas_;
    QLabel* lblFail_;
    QLabel* lblLoop_;
    shell::IndicatorLamp* shpLoop_;
    shell::IndicatorLamp* shpStopOnFail_;
    shell::ucStatusLabel* statusLabel_;
    ucPrinter* printer_;
    ucFileSaver* fileSaver_;
    QMenuBar* menuBar_;
    QMenu* fileMenu_ = nullptr;
    shell::ResultOutputItems* outputItems_ = nullptr;
    QAction* mnuExit_ = nullptr;

private:
    // The status line says a close asked for meanwhile is held.
    void showClosing();

    std::vector<QPushButton*> betweenRuns_;
    bool held_ = false;
};

}  // namespace results
