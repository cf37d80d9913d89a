#pragma once

#include "platform/clock.h"
#include "platform/handler_gate.h"
#include "shell/run_flags.h"
#include "sourcecal/run_window.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace sourcecal {

class ErrorChart;

// The run window of the calibration (frmResults) and of the verification (frmVerify): the report
// table in a fixed-pitch font, the error chart, and Abort. Abort, or closing the window, asks the
// run to stop at its next decision point and hides the window.
class frmResults : public QDialog, public RunWindow {
    Q_OBJECT
public:
    frmResults(shell::RunFlags& flags, platform::Clock& clock, std::function<void()> abortSteps,
               QWidget* parent = nullptr);

    // RunWindow
    void setCaption(const std::string& caption) override;
    void showWindow() override;
    void setAbortVisible(bool visible) override;
    void showReport(const std::string& text) override;
    void hideWindow() override;
    void plot(PlotSeries series, double megahertz, double errorDb, double limitDb) override;
    void clearPlot() override;
    void showRunEnd(const std::string& text) override;

    QPushButton* cmdAbort() const { return cmdAbort_; }
    QPlainTextEdit* txtResults() const { return txtResults_; }
    ErrorChart* chart() const { return chart_; }
    QLabel* lblRunEnd() const { return lblRunEnd_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void abort();

    shell::RunFlags& flags_;
    platform::Clock& clock_;
    platform::HandlerGate gate_;
    std::function<void()> abortSteps_;
    QPlainTextEdit* txtResults_;
    ErrorChart* chart_;
    QLabel* lblRunEnd_;
    QPushButton* cmdAbort_;
};

}  // namespace sourcecal
