#include "engineer.h"

#include "screen.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

namespace journey {
namespace {

// Idle points with nothing to do before the journey counts as stuck: the windows have had every
// chance to show what the step waits for.
constexpr std::int64_t kStuckAfterIdleTicks = 2000;
// How long a blank screen may last before the engineer would notice it, and how many turns of an
// event loop waiting for input with nothing on the screen.
constexpr std::int64_t kBlankForMs = 1000;
constexpr int kBlankIdleTicks = 20;

std::string questionText(const platform::Prompt& prompt)
{
    return prompt.title + ": " + prompt.text;
}

}  // namespace

void ProgramClock::requestEnd(int exitCode)
{
    const bool first = !endRequested();
    ManualClock::requestEnd(exitCode);
    if (first && leavesEventLoopsOnEnd && QCoreApplication::instance() != nullptr)
        QCoreApplication::exit(exitCode);
}

const char* YieldName(Yield yield)
{
    switch (yield) {
    case Yield::Wait:
        return "wait";
    case Yield::Question:
        return "question";
    case Yield::Idle:
        return "idle";
    }
    return "?";
}

Engineer::Engineer(ProgramClock& clock, platform::ScriptedPrompter& prompter) : clock_(clock), prompter_(prompter)
{
    clock_.onPump([this] { yielded(Yield::Wait, nullptr); });
    prompter_.onPrompt([this](const platform::Prompt& prompt) { yielded(Yield::Question, &prompt); });
    idleTimer_.setInterval(0);
    QObject::connect(&idleTimer_, &QTimer::timeout, [this] { idle(); });
    idleTimer_.start();
}

Engineer::~Engineer()
{
    clock_.onPump({});
    prompter_.onPrompt({});
}

void Engineer::then(std::string what, std::function<bool()> ready, std::function<void()> act)
{
    steps_.push_back({std::move(what), std::move(ready), std::move(act), {}, {}});
}

void Engineer::answer(std::string question, platform::Answer answer, std::function<void()> look)
{
    steps_.push_back({"answer \"" + question + "\"", nullptr, std::move(look), std::move(question), answer});
}

void Engineer::check(std::string what, std::function<void()> look)
{
    then(std::move(what), [] { return true; }, std::move(look));
}

const std::string& Engineer::currentStep() const
{
    static const std::string none = "(the end of the script)";
    return scriptDone() ? none : steps_[next_].what;
}

void Engineer::stopFollowing()
{
    following_ = false;
}

platform::Answer Engineer::CautiousAnswer(const platform::Prompt& prompt)
{
    return Answers(prompt).back();
}

std::vector<platform::Answer> Engineer::Answers(const platform::Prompt& prompt)
{
    using platform::Answer;
    switch (prompt.buttons) {
    case platform::Buttons::Ok:
        return {Answer::Ok};
    case platform::Buttons::OkCancel:
        return {Answer::Ok, Answer::Cancel};
    case platform::Buttons::YesNo:
        return {Answer::Yes, Answer::No};
    case platform::Buttons::YesNoCancel:
        return {Answer::Yes, Answer::No, Answer::Cancel};
    }
    return {Answer::Ok};
}

void Engineer::chooseAnswer(platform::Answer answer)
{
    prompter_.answerThisOne(answer);
    answerChosen_ = true;
}

std::optional<platform::Answer> Engineer::scriptedAnswer() const
{
    if (!following_ || scriptDone() || steps_[next_].question.empty())
        return std::nullopt;
    return steps_[next_].answer;
}

void Engineer::fail(const std::string& what)
{
    failures_.push_back("at \"" + currentStep() + "\": " + what);
}

void Engineer::yielded(Yield yield, const platform::Prompt* prompt)
{
    lookForAWindow(yield);
    answerChosen_ = false;
    if (observer)
        observer(yield, prompt);
    if (yield != Yield::Question || answerChosen_)
        return;
    if (!following_) {
        prompter_.answerThisOne(CautiousAnswer(*prompt));
        return;
    }
    if (scriptDone() || steps_[next_].question.empty()) {
        fail("a question the engineer did not expect: \"" + questionText(*prompt) + "\"");
        prompter_.answerThisOne(CautiousAnswer(*prompt));
        return;
    }
    const Step& step = steps_[next_];
    if (questionText(*prompt) != step.question)
        fail("the question \"" + questionText(*prompt) + "\" where the script expects \"" + step.question + "\"");
    prompter_.answerThisOne(step.answer);
    ++next_;
    if (step.act)
        step.act();
    idleTicks_ = 0;
}

void Engineer::lookForAWindow(Yield yield)
{
    // A question is a window of its own; an ending program owes the engineer none.
    if (yield == Yield::Question || clock_.endRequested() || !WindowsOnScreen().empty()) {
        blankSinceMs_.reset();
        blankIdleTicks_ = 0;
        blankTold_ = false;
        return;
    }
    if (!blankSinceMs_)
        blankSinceMs_ = clock_.nowMs();
    if (yield == Yield::Idle)
        ++blankIdleTicks_;
    // What the engineer notices: the screen blank for a second of the program's time, or the
    // program waiting for input with nothing on the screen.
    if (!blankTold_ && (clock_.nowMs() - *blankSinceMs_ > kBlankForMs || blankIdleTicks_ > kBlankIdleTicks)) {
        blankTold_ = true;
        fail("no window of the program is on the screen (" + std::string(YieldName(yield)) + ", for " +
             std::to_string(clock_.nowMs() - *blankSinceMs_) + " ms)");
    }
}

void Engineer::idle()
{
    yielded(Yield::Idle, nullptr);
    if (clock_.endRequested()) {
        if (leaveLoop_)
            leaveLoop_();
        return;
    }
    if (!following_)
        return;
    if (scriptDone()) {
        if (leaveLoop_)
            leaveLoop_();
        return;
    }
    if (stepQueued_)
        return;
    const Step& step = steps_[next_];
    if (!step.question.empty() || !step.ready()) {
        if (++idleTicks_ > kStuckAfterIdleTicks) {
            fail("stuck: the step's moment never came; the screen shows:\n" + WhatTheEngineerSees());
            if (leaveLoop_)
                leaveLoop_();
        }
        return;
    }
    idleTicks_ = 0;
    stepQueued_ = true;
    // From the event loop, not from inside this timer's handler: what the step starts (a run, a
    // modal window) runs its own loops, in which the engineer must be able to act again.
    QMetaObject::invokeMethod(
        &idleTimer_,
        [this] {
            stepQueued_ = false;
            if (scriptDone() || !following_)
                return;
            const std::function<void()> act = steps_[next_].act;
            ++next_;
            act();
        },
        Qt::QueuedConnection);
}

bool Engineer::work()
{
    QEventLoop loop;
    leaveLoop_ = [&loop] { loop.quit(); };
    loop.exec();
    leaveLoop_ = nullptr;
    if (onProgramReturned && (clock_.endRequested() || !following_))
        onProgramReturned();
    return scriptDone() && failures_.empty();
}

void Engineer::wait(const std::function<void()>& call)
{
    call();
    if (onProgramReturned && (clock_.endRequested() || !following_))
        onProgramReturned();
}

}  // namespace journey
