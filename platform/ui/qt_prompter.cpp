/*
 * Shows a Prompt as a modal Qt message box and returns the user's choice as an Answer.
 * QtPrompter::show translates the icon and buttons to Qt's values, blocks in exec until the box
 * closes, then translates the button code back.
 */
#include "platform/ui/qt_prompter.h"

#include <QMessageBox>

namespace platform {
namespace {

QMessageBox::StandardButtons standardButtons(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok:
        return QMessageBox::Ok;
    case Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    // Reached only by a value outside the enumerators; the box then still has a button to close
    // it.
    return QMessageBox::Ok;
}

QMessageBox::Icon messageIcon(Icon icon)
{
    switch (icon) {
    case Icon::None:
        return QMessageBox::NoIcon;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

Answer answerFor(int button)
{
    switch (button) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    // Covers Ok and any code not listed above, so a button added to standardButtons needs its own
    // case here.
    default:
        return Answer::Ok;
    }
}

}  // namespace

QtPrompter::QtPrompter(std::string programTitle, QWidget* parent)
    : Prompter(std::move(programTitle)), parent_(parent)
{
}

Answer QtPrompter::show(const Prompt& prompt)
{
    // QString::fromStdString reads the title and text as UTF-8.
    QMessageBox box(messageIcon(prompt.icon), QString::fromStdString(prompt.title),
                    QString::fromStdString(prompt.text), standardButtons(prompt.buttons), parent_);
    return answerFor(box.exec());
}

}  // namespace platform
