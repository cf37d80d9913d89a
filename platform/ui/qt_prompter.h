#pragma once

#include "platform/prompter.h"

class QWidget;

namespace platform {

// Shows prompts as modal Qt message boxes over the given parent window.
class QtPrompter : public Prompter {
public:
    QtPrompter(std::string programTitle, QWidget* parent = nullptr);
    void setParent(QWidget* parent) { parent_ = parent; }

protected:
    Answer show(const Prompt& prompt) override;

private:
    QWidget* parent_;
};

}  // namespace platform
