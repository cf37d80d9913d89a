#include "state_probe.h"

#include "platform/atomic_file.h"
#include "platform/text.h"
#include "platform/text_file.h"

#include <QApplication>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace journey {
namespace {

namespace fs = std::filesystem;

// A copy that has not settled after this many yields is left as it is: it went on into a long
// run, which the journey itself judges.
constexpr long kSettleWithinYields = 300;
// A copy that takes longer than this in real time is stuck.
constexpr unsigned kCopySeconds = 120;

std::string answerName(platform::Answer answer)
{
    switch (answer) {
    case platform::Answer::Ok:
        return "OK";
    case platform::Answer::Cancel:
        return "Cancel";
    case platform::Answer::Yes:
        return "Yes";
    case platform::Answer::No:
        return "No";
    }
    return "?";
}

// The names of the process's threads but the one asking.
std::vector<std::string> otherThreads()
{
    std::vector<std::string> names;
    std::error_code error;
    const std::string self = std::to_string(::gettid());
    for (auto it = fs::directory_iterator("/proc/self/task", error); !error && it != fs::directory_iterator(); ++it) {
        std::string name;
        if (it->path().filename() != self && platform::ReadWholeFile(it->path() / "comm", &name))
            names.push_back(platform::trim(name));
    }
    return names;
}

// Leaves the process with its own thread only, as a copy made by fork() has: work a thread of the
// pool was to do (Qt scales and converts images there) would never be done in the copy. The
// names of the threads that would not go.
std::vector<std::string> leaveOneThread()
{
    QThreadPool::globalInstance()->waitForDone();
    std::vector<std::string> others = otherThreads();
    // A thread of the pool may take a moment more to be gone once the pool has let it go.
    for (int tries = 0; !others.empty() && tries < 500; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        others = otherThreads();
    }
    return others;
}

}  // namespace

StateProbe::StateProbe(ProbedProgram program, int parallel) : program_(std::move(program)), parallel_(parallel) {}

StateProbe::~StateProbe()
{
    if (!inCopy_)
        finish();
}

void StateProbe::at(Yield yield, const platform::Prompt* prompt)
{
    if (inCopy_) {
        childYield(yield, prompt);
        return;
    }
    const std::string state = std::string(YieldName(yield)) + "\n" +
                              (yield == Yield::Question ? prompt->title + ": " + prompt->text + "\n" : StateOfTheWindows());
    if (!states_.insert(state).second)
        return;
    std::vector<Press> presses;
    if (yield == Yield::Question) {
        const std::optional<platform::Answer> scripted = program_.engineer.scriptedAnswer();
        const std::vector<platform::Answer> answers = Engineer::Answers(*prompt);
        for (const platform::Answer answer : answers)
            if (answer != scripted && answers.size() > 1)
                presses.push_back({"answer " + answerName(answer), std::nullopt, answer});
    } else {
        for (const Control& control : UsableControls())
            presses.push_back({control.name, control, std::nullopt, false, program_.endsTheProgram(control)});
        presses.push_back({"Quit", std::nullopt, std::nullopt, true, true});
    }
    std::string shortState = std::string("a ") + YieldName(yield);
    if (yield == Yield::Question)
        shortState += " \"" + prompt->title + ": " + prompt->text.substr(0, 80) + "\"";
    for (QWidget* window : WindowsOnScreen())
        shortState += std::string(", ") + window->metaObject()->className() + " \"" +
                      window->windowTitle().toStdString() + "\"";
    for (const Press& press : presses) {
        pressInACopy(shortState, press, yield == Yield::Idle);
        if (inCopy_)
            return;  // this is the copy: the program goes on from here with the press made
    }
}

void StateProbe::pressInACopy(const std::string& state, const Press& press, bool idle)
{
    if (inCopy_)
        return;
    reap(false);
    const int number = copies_++;
    const fs::path folder = fs::path("probes") / std::to_string(number);
    fs::create_directories(folder);
    fs::copy(program_.userFolder, folder / program_.userFolder, fs::copy_options::recursive);
    if (const std::vector<std::string> others = leaveOneThread(); !others.empty()) {
        std::string names;
        for (const std::string& name : others)
            names += " \"" + name + "\"";
        failures_.push_back("no copy of the program can be made safely for \"" + press.name +
                            "\": the test has other threads:" + names);
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        failures_.push_back("could not start a copy of the program for \"" + press.name + "\"");
        return;
    }
    if (pid == 0) {
        fs::current_path(folder);
        ::alarm(kCopySeconds);
        if (idle) {
            // From the event loop, as a real press comes: what it opens runs loops of its own, in
            // which the engineer's idle points must come again.
            QTimer::singleShot(0, qApp, [this, press] { begin(press); });
            inCopy_ = true;
            program_.engineer.stopFollowing();
        } else {
            begin(press);
        }
        return;  // the program goes on in the copy from where it was
    }
    ++presses_;
    running_[pid] = {number, state, press.name, folder};
}

void StateProbe::reap(bool all)
{
    while (!running_.empty() && (all || static_cast<int>(running_.size()) >= parallel_)) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid <= 0)
            break;
        collect(pid, status);
    }
}

void StateProbe::collect(pid_t pid, int status)
{
    const auto found = running_.find(pid);
    if (found == running_.end())
        return;
    const Copy copy = found->second;
    running_.erase(found);
    std::string verdict;
    const bool read = platform::ReadWholeFile(copy.folder / "verdict.txt", &verdict);
    std::error_code ignored;
    fs::remove_all(copy.folder, ignored);
    const std::string where = "pressing \"" + copy.press + "\" at " + copy.state + ":\n";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !read) {
        failures_.push_back(where + "the copy of the program " +
                            (WIFSIGNALED(status) ? "died of signal " + std::to_string(WTERMSIG(status))
                                                 : "ended without a verdict (exit " +
                                                       std::to_string(WEXITSTATUS(status)) + ")"));
        return;
    }
    if (!verdict.empty())
        failures_.push_back(where + verdict);
}

void StateProbe::finish()
{
    reap(true);
}

void StateProbe::begin(const Press& press)
{
    inCopy_ = true;
    pressMade_ = true;
    pressed_ = press;
    program_.engineer.stopFollowing();
    program_.engineer.onProgramReturned = [this] { judge("the program returned"); };
    program_.clock.leavesEventLoopsOnEnd = true;
    lastWindowClosed_ = false;
    before_ = WhatTheEngineerSees();
    failuresBefore_ = program_.engineer.failures().size();
    promptsBefore_ = program_.prompter.shown().size();
    sentBefore_ = program_.sentWhileRestarting().size();
    if (press.answer) {
        program_.engineer.chooseAnswer(*press.answer);
        effect_ = true;  // the question goes
        return;
    }
    if (press.control && !StillUsable(*press.control)) {
        // The idle moment was a loop's last turn (a dialog closing): the program went on before
        // the press came, and what was offered is no longer there to press.
        judge("the moment passed");
    }
    if (press.quit) {
        quitAtMs_ = program_.clock.nowMs();
        promptsAtQuit_ = promptsBefore_;
        program_.quit();
    } else {
        lastWindowClosed_ = journey::Press(*press.control);
    }
    afterPress();
}

void StateProbe::afterPress()
{
    // Looked at right after the press, and again at the program's next step: a press a wait takes
    // up at its next slice (Abort, a close box that leaves it) shows there.
    if (looks_ >= 2 || effect_)
        return;
    ++looks_;
    effect_ = WhatTheEngineerSees() != before_ || program_.prompter.shown().size() != promptsBefore_ ||
              program_.clock.endRequested().has_value() || lastWindowClosed_;
}

void StateProbe::childYield(Yield yield, const platform::Prompt* prompt)
{
    if (!pressMade_)
        return;  // the press is still to come, from the event loop
    if (yield == Yield::Question && looks_ < 2)
        effect_ = true;  // a question is there to see
    afterPress();
    if (quitAtMs_ >= 0 && yield == Yield::Question)
        found_.push_back("a message after Quit: \"" + prompt->title + ": " + prompt->text + "\"");
    if (yield == Yield::Idle && (quitAtMs_ < 0 || !program_.clock.endRequested()))
        judge("the program waits for the engineer again");
    if (++yields_ > kSettleWithinYields)
        judge("the program is still busy");
}

void StateProbe::judge(const std::string& ending)
{
    if (ending == "the moment passed") {
        platform::ReplaceFile("verdict.txt", "");
        ::_exit(0);
    }
    afterPress();
    std::vector<std::string> found = found_;
    const std::vector<std::string>& sent = program_.sentWhileRestarting();
    for (std::size_t i = sentBefore_; i < sent.size(); ++i)
        found.push_back("sent \"" + sent[i] + "\" to the test set while it restarts");
    if (!effect_)
        found.push_back("nothing the engineer can see happened; the screen showed\n" + before_);
    if (const std::optional<std::string>& error = program_.clock.unexpectedError())
        found.push_back("the program ended with an error nobody expected: " + *error);
    const bool ended = program_.clock.endRequested().has_value() || lastWindowClosed_;
    if (ended && !pressed_.endsTheProgram)
        found.push_back(lastWindowClosed_ ? "the program's last window closed, which ends the program"
                                          : "the program ended (exit code " +
                                                std::to_string(*program_.clock.endRequested()) + ")");
    if (pressed_.quit) {
        if (!program_.clock.endRequested())
            found.push_back("Quit did not end the program");
        else if (ending != "the program returned")
            found.push_back("after Quit " + ending);
        else if (program_.clock.nowMs() - quitAtMs_ > kQuitWithinMs)
            found.push_back("Quit took " + std::to_string(program_.clock.nowMs() - quitAtMs_) +
                            " ms of instrument time to end the program");
    }
    const std::vector<std::string>& failures = program_.engineer.failures();
    for (std::size_t i = failuresBefore_; i < failures.size(); ++i)
        if (failures[i].find("no window of the program is on the screen") != std::string::npos)
            found.push_back(failures[i].substr(failures[i].find(": ") + 2) + " after the press");
    std::string verdict;
    for (const std::string& f : found)
        verdict += "  " + f + "\n";
    if (!verdict.empty()) {
        const std::vector<platform::ScriptedPrompter::Record>& shown = program_.prompter.shown();
        for (std::size_t i = promptsBefore_; i < shown.size(); ++i)
            verdict += "  then the message \"" + shown[i].prompt.title + ": " + shown[i].prompt.text.substr(0, 160) + "\"\n";
        verdict += "(" + ending + ")\n";
    }
    platform::ReplaceFile("verdict.txt", verdict);
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

}  // namespace journey
