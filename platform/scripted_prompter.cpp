/*
 * Answers each prompt from the hook's choice, then the queue, then the first button, and records
 * prompt and answer together.
 */
#include "platform/scripted_prompter.h"

#include <utility>

namespace platform {
namespace {

Answer firstButton(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel:
        return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return Answer::Yes;
    }
    return Answer::Ok;
}

}  // namespace

ScriptedPrompter::ScriptedPrompter(std::string programTitle) : Prompter(std::move(programTitle)) {}

Answer ScriptedPrompter::show(const Prompt& prompt)
{
    // Drops a choice made outside a prompt, so it cannot answer this one.
    chosen_.reset();
    if (hook_)
        hook_(prompt);
    Answer answer = firstButton(prompt.buttons);
    // A choice from the hook leaves the queue untouched for later questions.
    if (chosen_) {
        answer = *std::exchange(chosen_, std::nullopt);
    } else if (prompt.buttons != Buttons::Ok && !answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    // Recorded after the hook, which therefore does not yet find this prompt in shown().
    shown_.push_back({prompt, answer});
    return answer;
}

}  // namespace platform
