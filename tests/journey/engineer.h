#pragma once

#include "platform/manual_clock.h"
#include "platform/prompter.h"
#include "platform/scripted_prompter.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace journey {

// The test clock of a program under test: time moves only as the program waits. A request to end
// may also leave every event loop, as the real clock's does, so the program unwinds to its end;
// that is for a process of its own (a probe), since the application's loops stay left after it.
class ProgramClock : public platform::ManualClock {
public:
    void requestEnd(int exitCode) override;
    bool leavesEventLoopsOnEnd = false;
};

// Where the program lets the engineer act: one of its clock's waits or pumps, a question it asks,
// or an event loop of its waiting for input.
enum class Yield { Wait, Question, Idle };
const char* YieldName(Yield yield);

// The engineer at the bench. At every point the program lets them act, the engineer first tells
// the observer, then does the next step of the script when its moment has come: a step done at an
// idle point (pressing a button, ticking a box), or the answer to a question, which must be the
// question the script expects next. Anything else that happens is a failure of the journey.
class Engineer {
public:
    Engineer(ProgramClock& clock, platform::ScriptedPrompter& prompter);
    ~Engineer();
    Engineer(const Engineer&) = delete;
    Engineer& operator=(const Engineer&) = delete;

    // Presses or ticks something once `ready` holds at an idle point.
    void then(std::string what, std::function<bool()> ready, std::function<void()> act);
    // Answers the next question the program asks, which must be "<title>: <text>", after looking
    // at the screen behind it when `look` is given.
    void answer(std::string question, platform::Answer answer, std::function<void()> look = {});
    // Checks what the engineer sees at the next idle point (a step that presses nothing).
    void check(std::string what, std::function<void()> look);

    // Lets the program run its event loops until every step is done or the program has ended;
    // false (a failure recorded) when it got stuck at a step.
    bool work();
    // Runs a call into the program (its start), as the engineer waiting for it would.
    void wait(const std::function<void()>& call);

    // While this lives the engineer is away (working in another program): no idle point of theirs,
    // and no step of the script.
    class Away {
    public:
        explicit Away(Engineer& engineer) : engineer_(engineer) { engineer_.idleTimer_.stop(); }
        ~Away() { engineer_.idleTimer_.start(); }
        Away(const Away&) = delete;
        Away& operator=(const Away&) = delete;

    private:
        Engineer& engineer_;
    };

    // Told first at every yield; a probe presses controls from here.
    std::function<void(Yield, const platform::Prompt*)> observer;
    // Told when the program has ended or a call into it returned, instead of the script going on.
    std::function<void()> onProgramReturned;

    // The script's own failures: a question it did not expect, a step it got stuck at, a moment
    // with no window of the program on the screen.
    const std::vector<std::string>& failures() const { return failures_; }
    const std::string& currentStep() const;
    bool scriptDone() const { return next_ >= steps_.size(); }
    // Stops following the script: from now on only the observer is told, and every question is
    // answered with its last button (No, Cancel), which starts nothing new.
    void stopFollowing();

    // From the observer, at a question: the answer to give it, instead of the script's.
    void chooseAnswer(platform::Answer answer);
    // The answer the script gives the question being asked; nothing when it expects none.
    std::optional<platform::Answer> scriptedAnswer() const;

    // The answer that starts nothing new: the prompt's last button.
    static platform::Answer CautiousAnswer(const platform::Prompt& prompt);
    // The answers a prompt offers.
    static std::vector<platform::Answer> Answers(const platform::Prompt& prompt);

private:
    struct Step {
        std::string what;
        std::function<bool()> ready;  // an idle step; none for a question
        std::function<void()> act;
        std::string question;
        platform::Answer answer = platform::Answer::Ok;
    };
    void yielded(Yield yield, const platform::Prompt* prompt);
    void idle();
    void lookForAWindow(Yield yield);
    void fail(const std::string& what);

    ProgramClock& clock_;
    platform::ScriptedPrompter& prompter_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool following_ = true;
    bool stepQueued_ = false;
    bool answerChosen_ = false;
    std::int64_t idleTicks_ = 0;
    QTimer idleTimer_;
    std::vector<std::string> failures_;
    std::function<void()> leaveLoop_;
    std::optional<std::int64_t> blankSinceMs_;
    int blankIdleTicks_ = 0;
    bool blankTold_ = false;
};

}  // namespace journey
