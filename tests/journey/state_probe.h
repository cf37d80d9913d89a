#pragma once

#include "engineer.h"
#include "screen.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace journey {

// What the probe needs of the program under test.
struct ProbedProgram {
    ProgramClock& clock;
    platform::ScriptedPrompter& prompter;
    Engineer& engineer;
    // Every message sent to the test set while it restarted, so far.
    std::function<const std::vector<std::string>&()> sentWhileRestarting;
    std::function<void()> quit;               // the program's Quit
    std::function<bool(const Control&)> endsTheProgram;  // the controls that ask the program to end
    std::filesystem::path userFolder;         // what the program writes, relative to the working folder
};

// Presses every control the engineer can use in each new state the program passes through
// (each wait, each question, each idle moment with other windows or controls than before), each
// press in a copy of the program: a forked process that first moves to a copy of the program's
// user folder. The copy goes on with a cautious engineer (who answers every question with its
// last button) until the program waits for input again or ends, and judges the press:
// - it had an effect the engineer can see (or a question, or the end it asked for);
// - it did not end the program unless it asked to, nor with an error nobody expected;
// - nothing was sent to the test set while it restarts;
// - some window of the program stayed on the screen;
// - Quit ended the program within 2 s of instrument time, with no message after it.
class StateProbe {
public:
    StateProbe(ProbedProgram program, int parallel);
    ~StateProbe();
    StateProbe(const StateProbe&) = delete;
    StateProbe& operator=(const StateProbe&) = delete;

    // The engineer's observer.
    void at(Yield yield, const platform::Prompt* prompt);
    // Waits for every copy; then failures() holds what they found.
    void finish();
    const std::vector<std::string>& failures() const { return failures_; }
    int states() const { return static_cast<int>(states_.size()); }
    int presses() const { return presses_; }

    static constexpr std::int64_t kQuitWithinMs = 2000;

private:
    struct Press {
        std::string name;
        std::optional<Control> control;
        std::optional<platform::Answer> answer;  // at a question
        bool quit = false;
        bool endsTheProgram = false;  // what the engineer asks the program to end
    };
    struct Copy {
        int number;
        std::string state;
        std::string press;
        std::filesystem::path folder;
    };

    void pressInACopy(const std::string& state, const Press& press, bool idle);
    void reap(bool all);
    void collect(pid_t pid, int status);
    // In the copy:
    void begin(const Press& press);
    void afterPress();
    void childYield(Yield yield, const platform::Prompt* prompt);
    [[noreturn]] void judge(const std::string& ending);

    ProbedProgram program_;
    int parallel_;
    std::set<std::string> states_;
    int presses_ = 0;
    int copies_ = 0;
    std::map<pid_t, Copy> running_;
    std::vector<std::string> failures_;

    // The copy's own state.
    bool inCopy_ = false;
    bool pressMade_ = false;
    Press pressed_;
    std::string before_;
    std::size_t promptsBefore_ = 0;
    std::size_t failuresBefore_ = 0;
    std::size_t sentBefore_ = 0;
    int looks_ = 0;
    bool effect_ = false;
    std::int64_t quitAtMs_ = -1;
    std::size_t promptsAtQuit_ = 0;
    bool lastWindowClosed_ = false;
    long yields_ = 0;
    std::vector<std::string> found_;
};

}  // namespace journey
