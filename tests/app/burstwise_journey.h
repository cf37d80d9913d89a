#pragma once

#include "app/burstwise/burstwise_program.h"
#include "platform/manual_clock.h"
#include "platform/scripted_prompter.h"
#include "sim/sim_bench.h"
#include "sim/t530.h"
#include "temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QWidget;

namespace testing_support {

// One state Burstwise passed through on the journey.
struct JourneyState {
    enum class Kind {
        Pump,    // the run let window events run: a poll, a step of a search, or a wait
        Prompt,  // a message box (the scripted prompter's), as it is shown
        Idle,    // the program waits for the engineer in a window of its own: a wizard step, a
                 // dialog, the results
    };
    Kind kind;
    int index;  // the states before this one
    // The window on top and what it says ("frmDoTest PGSM: Source 1 GMSK PFER", "dlgConfirmWizard
    // Setup Wizard - Step 2 of 3"), or the prompt's title and text.
    std::string where;
    std::optional<std::int64_t> waitMs{};  // the prescribed wait this pump is part of, when it is
};

// Burstwise as the engineer meets it: the program put together as main does (app::BurstwiseProgram)
// on the simulated bench of the delivered settings, in a program folder of the test's own that
// holds a copy of the delivered data with the bench drawn by BenchSeed(); the I/O on the caller's
// thread, the test clock and the scripted prompter.
//
// A journey is told what the engineer does in the wizard and once the run has ended; run() then
// runs the whole program. In every state the program passes through (JourneyState) the driver
// checks that a window of the program is on the screen (and, once the engineer has ended the
// program, that nothing more is asked), notes the band and status the window shows, and then
// calls the hook, from which a test may act (press a control, close a window) as the engineer
// would in that state.
class BurstwiseJourney {
public:
    BurstwiseJourney();
    ~BurstwiseJourney();
    BurstwiseJourney(const BurstwiseJourney&) = delete;
    BurstwiseJourney& operator=(const BurstwiseJourney&) = delete;

    void onEveryState(std::function<void(const JourneyState&)> hook) { hook_ = std::move(hook); }
    // The engineer's steps in the setup wizard, run once it shows; none: it is cancelled (and the
    // test fails).
    void inTheWizard(std::function<void()> steps) { wizardSteps_ = std::move(steps); }
    // The engineer's steps while the window stays open with the results; they end the program
    // (exitProgram, or a handler that asks the clock to end it), or the test fails.
    void afterTheRun(std::function<void()> steps) { afterRunSteps_ = std::move(steps); }

    // Runs the whole program as main does; its exit code.
    int run(bool anotherCopyRuns = false);

    // The wizard's steps. Each checks what the step shows (caption, title, text, serial number,
    // which buttons can be pressed) as the engineer reads it, then presses its button.
    void pressNext(int step);  // step 1 or 2
    void pressGo();            // step 3
    // The three steps as delivered: Next >, Next >, Go!, without Shift (the default options).
    void goThroughTheWizard();
    void cancelWizard(int step);
    void closeWizard(int step);

    // After the run: the verdict ("Pass" or "Fail") and the record's ("PASS", "FAIL",
    // "INCOMPLETE"), "Test Complete", the result buttons and E&xit enabled, and the run's end in
    // words: where its record went and that its results have not been saved.
    void expectRunEnded(const std::string& verdict, const std::string& recordVerdict);
    // "&Save Results" through the save dialog, as preset, into a new file in the data folder;
    // where it went. The run's end then says so.
    std::filesystem::path saveResults();
    // "&Print Results": the print dialog shows, and is cancelled; nothing is printed or asked.
    void printResultsCancelled();
    // E&xit once the run has ended: the window goes, and the program with it.
    void exitProgram();

    // The engineer ends the program in the middle of the run: E&xit, or the window's close box,
    // and `answer` to whether the run is to end (Yes: the program ends; No: the run goes on).
    void pressExit(platform::Answer answer = platform::Answer::Yes);
    void closeWindow(platform::Answer answer = platform::Answer::Yes);

    // What the engineer sees. The window on top: a modal dialog, the test window or the splash;
    // nothing when none of the program's is on the screen.
    QWidget* topWindow() const;
    // The buttons of the window on top that the engineer can press (shown and enabled).
    std::vector<QAbstractButton*> pressableButtons() const;
    // The results grid as the window shows it, as GridRows lays a grid out.
    std::vector<std::string> gridRows() const;
    // "<band>: <status>" as the test window showed them at the states, each change once.
    const std::vector<std::string>& statusesSeen() const { return statuses_; }
    // The prompts shown, as "<title>: <text>".
    std::vector<std::string> promptTexts() const;
    bool ended() const { return ended_; }
    int statesSeen() const { return states_; }

    // What is behind the windows.
    app::BurstwiseProgram& program() { return *program_; }
    sim::SimBench& bench();
    sim::T530& testSet();
    // The last command the program sent the test set.
    std::string lastCommand();
    platform::ManualClock& clock() { return clock_; }
    platform::ScriptedPrompter& prompter() { return prompter_; }
    const std::filesystem::path& programFolder() const { return programFolder_; }
    std::filesystem::path dataFolder() const;
    // The name the run's results are saved and printed under: the serial number and the date its
    // record says it started.
    std::string runFileStem() const;

    static constexpr const char* kTestSetResource = "GPIB0::14::INSTR";
    static constexpr const char* kSerialNumber = "US44010123";

private:
    void state(JourneyState::Kind kind, std::string where, std::optional<std::int64_t> waitMs = std::nullopt);
    void expectWizardStep(int step);
    int resultsShown();
    void leaveMidRun(const std::function<void()>& press, platform::Answer answer);

    TempFolder root_;
    std::filesystem::path programFolder_;
    platform::ManualClock clock_;
    platform::ScriptedPrompter prompter_{"Burstwise"};
    std::unique_ptr<app::BurstwiseProgram> program_;
    std::function<void(const JourneyState&)> hook_;
    std::function<void()> wizardSteps_;
    std::function<void()> afterRunSteps_;
    std::vector<std::string> statuses_;
    std::size_t waitsSeen_ = 0;
    int states_ = 0;
    bool ended_ = false;
    // While the engineer leaves in the middle of the run: the answer to whether the run is to end.
    std::optional<platform::Answer> endRunAnswer_;
};

}  // namespace testing_support
