/*
 * Copies a file's bytes unchanged into a string, assigning the caller's text only once the stream
 * has passed its checks.
 */
#include "platform/text_file.h"

#include <fstream>
#include <sstream>

namespace platform {

bool ReadWholeFile(const std::filesystem::path& file, std::string* text)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad())
        return false;
    *text = contents.str();
    return true;
}

}  // namespace platform
