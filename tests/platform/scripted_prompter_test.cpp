#include "platform/scripted_prompter.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(ScriptedPrompter, AnswersQuestionsFromTheScriptAndRecordsEverything)
{
    ScriptedPrompter prompter("Linkwright");
    prompter.queue(Answer::No);
    prompter.tell("Notification", "just so you know");
    EXPECT_EQ(prompter.ask({"Question", "go on?", Buttons::YesNo}), Answer::No);
    EXPECT_EQ(prompter.ask({"", "and now?", Buttons::YesNo}), Answer::Yes);  // unscripted: first button
    ASSERT_EQ(prompter.shown().size(), 3u);
    EXPECT_EQ(prompter.shown()[0].answer, Answer::Ok);
    EXPECT_EQ(prompter.shown()[2].prompt.title, "Linkwright");  // empty title: the program's
    EXPECT_EQ(prompter.pendingAnswers(), 0u);

    // An answer chosen while the prompt shows wins over the queue, for that prompt only.
    prompter.queue(Answer::Yes);
    prompter.onPrompt([&prompter](const Prompt& prompt) {
        if (prompt.text == "chosen?")
            prompter.answerThisOne(Answer::No);
    });
    EXPECT_EQ(prompter.ask({"", "chosen?", Buttons::YesNo}), Answer::No);
    EXPECT_EQ(prompter.ask({"", "queued?", Buttons::YesNo}), Answer::Yes);
}

}  // namespace
