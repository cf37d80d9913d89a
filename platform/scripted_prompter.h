#pragma once

#include "platform/prompter.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

// Answers prompts from a script instead of a user and records every prompt shown. Used by the
// tests and by unattended runs on the simulated bench.
class ScriptedPrompter : public Prompter {
public:
    struct Record {
        Prompt prompt;
        Answer answer;
    };

    explicit ScriptedPrompter(std::string programTitle = "Linkwright");

    // Queues the answer for the next prompt that offers a choice. OK-only boxes need no
    // answer; an unscripted question is answered with its first button.
    void queue(Answer answer) { answers_.push_back(answer); }

    // Runs while a prompt is shown, as a user acting before closing the box would.
    void onPrompt(std::function<void(const Prompt&)> hook) { hook_ = std::move(hook); }
    // From inside the hook: the prompt shown is answered so, whatever the queue holds.
    void answerThisOne(Answer answer) { chosen_ = answer; }

    const std::vector<Record>& shown() const { return shown_; }
    // The text of the last prompt shown; "" when none was, so a check of it cannot crash.
    std::string lastText() const { return shown_.empty() ? std::string() : shown_.back().prompt.text; }
    std::size_t pendingAnswers() const { return answers_.size(); }
    void forget() { shown_.clear(); }

protected:
    Answer show(const Prompt& prompt) override;

private:
    std::deque<Answer> answers_;
    std::vector<Record> shown_;
    std::function<void(const Prompt&)> hook_;
    std::optional<Answer> chosen_;
};

}  // namespace platform
