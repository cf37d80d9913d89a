#pragma once

#include <string>

namespace platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Icon { None, Information, Question, Warning, Critical };
enum class Answer { Ok, Cancel, Yes, No };

struct Prompt {
    std::string title;  // empty: the program's own title
    std::string text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
};

// Every message box and question of a run goes through this, so the logic never touches the
// window system and a test can answer from a script.
class Prompter {
public:
    explicit Prompter(std::string programTitle) : programTitle_(std::move(programTitle)) {}
    virtual ~Prompter() = default;
    Prompter(const Prompter&) = delete;
    Prompter& operator=(const Prompter&) = delete;

    // Shows the prompt modally and returns the button the user chose.
    Answer ask(Prompt prompt)
    {
        if (prompt.title.empty())
            prompt.title = programTitle_;
        return show(prompt);
    }

    // An OK-only message box.
    void tell(std::string title, std::string text) { ask({std::move(title), std::move(text)}); }

    const std::string& programTitle() const { return programTitle_; }

protected:
    virtual Answer show(const Prompt& prompt) = 0;

private:
    std::string programTitle_;
};

}  // namespace platform
