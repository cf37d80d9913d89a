#pragma once

#include <QFont>

namespace platform {

// "Courier New" where the system has it, otherwise the system's own fixed-pitch font, at the given
// size (0: the font's default size): reports and grids line up in columns either way.
QFont FixedPitchFont(int pointSize = 0);

}  // namespace platform
