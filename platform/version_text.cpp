/*
 * Formats the program's version numbers as text, with the major number either as a character or in
 * digits.
 */
#include "platform/version_text.h"

#include "platform/version.h"

#include <cstdio>

namespace platform {

std::string VersionText(int major, int minor, int revision)
{
    char digits[16];
    // The remainders keep both parts to two digits: 4 and 6 give ".04.06", and 104 would show as
    // 04.
    std::snprintf(digits, sizeof digits, ".%02d.%02d", minor % 100, revision % 100);
    return std::string(1, static_cast<char>(major)) + digits;
}

std::string ProgramVersionText()
{
    return VersionText(kVersionMajor, kVersionMinor, kVersionRevision);
}

std::string ProgramVersionNumbers()
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d.%02d", kVersionMajor, kVersionMinor % 100, kVersionRevision % 100);
    return text;
}

}  // namespace platform
