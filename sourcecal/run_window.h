#pragma once

#include <string>

namespace sourcecal {

// The series a run plots, each against frequency: the error found in each acquisition pass and
// the error left in the verification.
enum class PlotSeries { FirstPass, SecondPass, Verification };

// What the calibration, verification and self test runs ask of their window (frmResults,
// frmVerify). The window owns its controls; the run decides what they show.
class RunWindow {
public:
    virtual ~RunWindow() = default;
    virtual void setCaption(const std::string& caption) = 0;
    virtual void showWindow() = 0;
    virtual void setAbortVisible(bool visible) = 0;
    // Shows the end of the report text: as many of its last lines as fit.
    virtual void showReport(const std::string& text) = 0;
    virtual void hideWindow() = 0;
    // A measured error in dB, and the limit it is judged against.
    virtual void plot(PlotSeries series, double megahertz, double errorDb, double limitDb) = 0;
    virtual void clearPlot() = 0;
    // How the run ended, in words (platform::RunEndText), until the next run starts; "" shows
    // nothing.
    virtual void showRunEnd(const std::string& text) = 0;
};

}  // namespace sourcecal
