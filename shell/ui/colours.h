/*
 * Converts the shell's packed colour numbers to Qt colours.
 */
#pragma once

#include "shell/runner_helpers.h"

#include <QColor>

namespace shell {

inline QColor toQColor(Rgb colour)
{
    // Red is the lowest byte: rgb(0, 160, 0) is 40960, and shifted right by 8 gives green 160.
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace shell
