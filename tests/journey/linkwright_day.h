#pragma once

#include "engineer.h"
#include "linkwright_on_bench.h"
#include "screen.h"

#include <QApplication>
#include <QWidget>

#include <string>

namespace journey {

// The one window of a kind on the screen; none when there is none.
template <typename Window>
Window* OnScreen()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window != nullptr && window->isVisible())
            return window;
    return nullptr;
}

// What the bench's instruments are set to that a flow might change without the engineer deciding
// it (the test set's corrections, routing, latches, sources and application; the generator's
// output), read off the bench itself, one line each.
std::string TheBenchAsItIs(LinkwrightOnBench& linkwright);

// A day at the bench after a module was fitted, as an engineer goes through it in Linkwright's
// windows: a source calibration with its check and store, its verification, the power meter
// verification, the Option 003 verification with its application switches, Burstwise's 8PSK
// source verification as the selector starts it, then Quit. Each step checks what the engineer
// sees. `linkwright` has been started.
void ScriptTheDay(Engineer& engineer, LinkwrightOnBench& linkwright);

// The controls of Linkwright that ask it to end: its selector's Quit, E&xit and close box.
bool EndsLinkwright(const Control& control);

}  // namespace journey
