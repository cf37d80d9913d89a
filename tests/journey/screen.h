#pragma once

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace journey {

// The program's top-level windows on the screen now, in a stable order (by kind, then title).
std::vector<QWidget*> WindowsOnScreen();

// Everything the engineer sees of the windows on the screen: each window's kind and title, and
// in it every visible label, button (its text, whether it is enabled, checked), lamp and bar. Two
// moments that read the same looked the same.
std::string WhatTheEngineerSees();

// The same, coarse: each window's kind and title and the names of the controls it offers, without
// the texts that change as a run goes on (counts, readings, times). A state of the program.
std::string StateOfTheWindows();

// A control the engineer can use now.
struct Control {
    enum class Kind { Button, MenuItem, CloseBox };
    Kind kind;
    std::string name;  // "frmResults \"Checking the...\": button &Abort"
    QPointer<QObject> object;
};

// The controls the engineer can use now: every enabled, visible button and menu item of the
// windows on the screen and each window's close box; only those of the modal window when one is
// up. Pressing one is as the engineer would.
std::vector<Control> UsableControls();
// Presses it; true when this ended the program as the window system's application does: a close
// box that closed the last window keeping the application (one of its own, without a parent),
// which quits it.
bool Press(const Control& control);
// Whether it can still be pressed: shown and enabled, in a window the engineer can reach.
bool StillUsable(const Control& control);

}  // namespace journey
