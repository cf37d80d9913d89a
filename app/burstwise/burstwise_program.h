#pragma once

#include "app/program_setup.h"
#include "burstwise/test_sequence.h"
#include "burstwise/ui/frm_do_test.h"
#include "burstwise/ui/frm_splash.h"
#include "platform/clock.h"
#include "platform/program_folders.h"
#include "platform/prompter.h"
#include "results/ui/certificate_printing.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace app {

// Burstwise put together (modMain's Main): the splash, the refusal of a second copy, the settings
// and the VISA backend they choose, the search for the one T530, and the test window with its run,
// reading delivered data from `folders.readOnly` and writing only into `folders.writable`.
// `anotherCopyRuns` is the single-instance decision, made by the caller, which holds the lock for
// as long as the program runs. `promptOver` is told of each window the message boxes belong over
// once it is made (the test window).
class BurstwiseProgram {
public:
    BurstwiseProgram(const platform::ProgramFolders& folders, platform::Prompter& prompter, platform::Clock& clock,
                     bool anotherCopyRuns, IoThread ioThread, std::function<void(QWidget&)> promptOver = {});
    ~BurstwiseProgram();
    BurstwiseProgram(const BurstwiseProgram&) = delete;
    BurstwiseProgram& operator=(const BurstwiseProgram&) = delete;

    // The whole program, as main runs it: everything up to the end of the run, the test set's
    // corrections put back whichever way the run ended, then `eventLoop` while the window stays
    // open with the results until E&xit. The program's exit code: an end on the way (a second
    // copy, no T530, the wizard cancelled, E&xit or Quit during the run, a fatal error) returns at
    // once, without the event loop; an error nobody expected is shown first.
    int run(const std::function<int()>& eventLoop);

    burstwise::frmSplash& splash() { return splash_; }
    // The test window and its sequence, once the search has found the test set; nothing before.
    burstwise::frmDoTest* window() { return window_.get(); }
    const burstwise::TestSequence* sequence() const { return sequence_.get(); }
    // The backend the settings chose, as the trace sees it; nothing before the settings are read.
    visa::Visa* bus() { return visa_.get(); }

private:
    // Everything before the event loop; the exit code when the program ended there.
    std::optional<int> start();

    platform::ProgramFolders folders_;
    platform::Prompter& prompter_;
    platform::Clock& clock_;
    bool anotherCopyRuns_;
    IoThread ioThread_;
    std::function<void(QWidget&)> promptOver_;
    burstwise::frmSplash splash_;
    std::optional<platform::AppSettings> settings_;
    std::unique_ptr<visa::IoTrace> trace_;
    std::unique_ptr<visa::Visa> visa_;
    std::unique_ptr<burstwise::clsVisa> visaSession_;
    burstwise::MeasurementSettings measurementSettings_;
    std::unique_ptr<burstwise::frmDoTest> window_;
    std::optional<results::CertificatePrinting> certificates_;
    std::unique_ptr<burstwise::TestSequence> sequence_;
};

}  // namespace app
