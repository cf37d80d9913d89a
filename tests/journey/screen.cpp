/*
 * Reads Qt's live widgets into text and into a list of usable controls, and presses one of them.
 * The full and the coarse text both come from describe() run over WindowsOnScreen(), and
 * UsableControls() starts from the same windows unless a modal one is up. Nothing is kept between
 * calls, so StillUsable() can find out whether a control went away after it was listed.
 */
#include "screen.h"

#include "shell/ui/indicator_lamp.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QWidget>

#include <algorithm>

namespace journey {
namespace {

std::string kindOf(const QWidget* window)
{
    return window->objectName().isEmpty() ? window->metaObject()->className() : window->objectName().toStdString();
}

std::string nameOf(const QWidget* window)
{
    return kindOf(window) + " \"" + window->windowTitle().toStdString() + "\"";
}

bool shown(const QWidget* widget)
{
    // Qt counts a widget as visible only when its parents up to the window are too, so one on a
    // hidden page does not count.
    return widget->isVisible();
}

// The window's own widgets, not those of windows it parents.
template <typename Widget>
std::vector<Widget*> ownWidgets(QWidget* window)
{
    // findChildren() goes through the whole tree, into dialogs parented to this window as well.
    // Their widgets answer window() with the dialog, and without that test they would be listed
    // under both windows.
    std::vector<Widget*> found;
    for (Widget* w : window->findChildren<Widget*>())
        if (w->window() == window && shown(w))
            found.push_back(w);
    return found;
}

std::string buttonText(const QAbstractButton* button)
{
    // A button without text goes by its object name, so it can still be told apart.
    std::string text = button->text().toStdString();
    if (text.empty())
        text = button->objectName().toStdString();
    return text;
}

// The leaf items of a window's menu bar, with the menu they are in.
std::vector<std::pair<std::string, QAction*>> menuItems(QWidget* window)
{
    std::vector<std::pair<std::string, QAction*>> items;
    for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
        if (bar->window() != window)
            continue;
        for (QAction* top : bar->actions()) {
            // A menu the window has switched off cannot be opened: its items are out of reach.
            if (top->menu() == nullptr || !top->isVisible() || !top->isEnabled())
                continue;
            // Disabled items stay in the list: describe() marks them or passes over them, and
            // UsableControls() leaves them out.
            for (QAction* item : top->menu()->actions())
                if (!item->isSeparator() && item->menu() == nullptr && item->isVisible())
                    items.emplace_back(top->text().toStdString() + " > " + item->text().toStdString(), item);
        }
    }
    return items;
}

// A window the engineer may close: what has a close box (the wait window has none).
bool hasCloseBox(const QWidget* window)
{
    const Qt::WindowFlags flags = window->windowFlags();
    // Qt gives a window its usual close box unless CustomizeWindowHint is set; from then on only
    // the hints named explicitly count.
    return !(flags & Qt::CustomizeWindowHint) || (flags & Qt::WindowCloseButtonHint);
}

// The labels that say which step of a run a window is at: a new step is a new state.
bool namesTheStep(const QLabel* label)
{
    // These are object names, so a label renamed in its window no longer marks a new step.
    static const char* const names[] = {"lblBand", "lblTestStatus"};
    return std::any_of(std::begin(names), std::end(names),
                       [label](const char* name) { return label->objectName() == name; });
}

std::string describe(QWidget* window, bool coarse)
{
    // The coarse text must stay the same while a run merely goes on. A reading that changes in an
    // ordinary label alters the full text only, while a new text in lblBand alters both.
    std::string text = nameOf(window) + (window->isModal() ? " modal" : "") + "\n";
    if (coarse) {
        for (QLabel* label : ownWidgets<QLabel>(window))
            if (namesTheStep(label))
                text += "  at " + label->text().toStdString() + "\n";
    } else {
        for (QLabel* label : ownWidgets<QLabel>(window))
            if (!label->text().isEmpty())
                text += "  label " + label->objectName().toStdString() + ": " + label->text().toStdString() + "\n";
        for (shell::IndicatorLamp* lamp : ownWidgets<shell::IndicatorLamp>(window))
            text += "  lamp " + lamp->objectName().toStdString() +
                    (lamp->fillColor() == shell::kIndicatorLit ? " lit\n" : " dark\n");
        for (QProgressBar* bar : ownWidgets<QProgressBar>(window))
            text += "  bar " + std::to_string(bar->value()) + " of " + std::to_string(bar->maximum()) + "\n";
        for (QListWidget* list : ownWidgets<QListWidget>(window))
            text += "  list " + list->objectName().toStdString() + ": " + std::to_string(list->count()) + " items, " +
                    std::to_string(list->selectedItems().size()) + " chosen\n";
        // The hash stands in for the text, so a change shows without a long text filling the
        // description.
        for (QPlainTextEdit* box : ownWidgets<QPlainTextEdit>(window))
            text += "  text " + box->objectName().toStdString() + ": " +
                    std::to_string(qHash(box->toPlainText())) + "\n";
    }
    for (QAbstractButton* button : ownWidgets<QAbstractButton>(window)) {
        // A disabled button is left out of the coarse text, so enabling it makes a new state;
        // checking it does not. In full, a disabled button Abort reads "button Abort disabled".
        if (coarse && !button->isEnabled())
            continue;
        text += "  button " + buttonText(button) + (button->isEnabled() ? "" : " disabled") +
                (button->isCheckable() && !coarse ? (button->isChecked() ? " on" : " off") : "") + "\n";
    }
    for (const auto& [name, item] : menuItems(window)) {
        if (coarse && !item->isEnabled())
            continue;
        text += "  menu " + name + (item->isEnabled() ? "" : " disabled") +
                (item->isCheckable() && !coarse ? (item->isChecked() ? " on" : " off") : "") + "\n";
    }
    return text;
}

std::string describeAll(bool coarse)
{
    std::string text;
    for (QWidget* window : WindowsOnScreen())
        text += describe(window, coarse);
    return text;
}

}  // namespace

std::vector<QWidget*> WindowsOnScreen()
{
    std::vector<QWidget*> windows;
    // An open menu is a top-level widget to Qt as well, but it is no window of its own here.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->isVisible() && qobject_cast<QMenu*>(widget) == nullptr)
            windows.push_back(widget);
    // Qt promises no order for its top-level widgets. Sorting by kind and title lets the same
    // screen give the same text.
    std::sort(windows.begin(), windows.end(), [](const QWidget* a, const QWidget* b) { return nameOf(a) < nameOf(b); });
    return windows;
}

std::string WhatTheEngineerSees()
{
    return describeAll(false);
}

std::string StateOfTheWindows()
{
    return describeAll(true);
}

std::vector<Control> UsableControls()
{
    std::vector<QWidget*> windows = WindowsOnScreen();
    // A modal window blocks input to the others, so its controls replace theirs.
    if (QWidget* modal = QApplication::activeModalWidget())
        windows = {modal};
    std::vector<Control> controls;
    for (QWidget* window : windows) {
        for (QAbstractButton* button : ownWidgets<QAbstractButton>(window))
            // Choosing the option already chosen is no action.
            if (button->isEnabled() && !(button->autoExclusive() && button->isChecked()))
                controls.push_back({Control::Kind::Button, nameOf(window) + ": button " + buttonText(button), button});
        for (const auto& [name, item] : menuItems(window))
            if (item->isEnabled())
                controls.push_back({Control::Kind::MenuItem, nameOf(window) + ": menu " + name, item});
        // The object here is the window itself; Press() casts it back according to the kind.
        if (hasCloseBox(window))
            controls.push_back({Control::Kind::CloseBox, nameOf(window) + ": close box", window});
    }
    return controls;
}

namespace {

bool keepsTheApplication(const QWidget* window)
{
    // Follows Qt's rule for quitting with the last window: one with a parent, or without
    // WA_QuitOnClose, does not hold the application open.
    return window->parentWidget() == nullptr && window->testAttribute(Qt::WA_QuitOnClose);
}

}  // namespace

bool StillUsable(const Control& control)
{
    const std::vector<Control> now = UsableControls();
    // Compares the object and not the name, as a button's text may have changed since it was
    // listed. A control destroyed meanwhile has a null pointer and matches nothing.
    return std::any_of(now.begin(), now.end(),
                       [&control](const Control& c) { return c.object == control.object && c.kind == control.kind; });
}

bool Press(const Control& control)
{
    // The pointer turns null when Qt destroys the control, and then there is nothing to press.
    if (control.object == nullptr)
        return false;
    switch (control.kind) {
    case Control::Kind::Button:
        // The button's slots run inside this call, so if one opens a dialog with its own event
        // loop, Press() returns only after that loop ends.
        qobject_cast<QAbstractButton*>(control.object)->click();
        return false;
    case Control::Kind::MenuItem:
        qobject_cast<QAction*>(control.object)->trigger();
        return false;
    case Control::Kind::CloseBox: {
        QPointer<QWidget> window = qobject_cast<QWidget*>(control.object);
        // Read before closing, because a window may be destroyed by its own close.
        const bool keeps = keepsTheApplication(window);
        // close() gives false when the window refuses, and it then stays open.
        if (!window->close() || !keeps)
            return false;
        const std::vector<QWidget*> left = WindowsOnScreen();
        // With two such windows open, closing the first leaves one and gives false; closing the
        // second gives true, even if a dialog with a parent is still showing.
        return std::none_of(left.begin(), left.end(), keepsTheApplication);
    }
    }
    return false;
}

}  // namespace journey
