/*
 * Picks a font for aligned columns, checking through QFontInfo what Qt actually matched, since a
 * missing family is silently substituted.
 */
#include "platform/ui/fixed_pitch_font.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace platform {

QFont FixedPitchFont(int pointSize)
{
    QFont font("Courier New");
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (pointSize > 0)
        font.setPointSize(pointSize);
    return font;
}

}  // namespace platform
