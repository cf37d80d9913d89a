#include "powermeter/generator_output.h"

#include "platform/text.h"

#include <string>

namespace powermeter {

std::optional<bool> SwitchesOutput(std::string_view command)
{
    const std::string text = platform::toLower(platform::trim(command));
    if (text == "*rst")
        return false;
    const std::size_t blank = text.find(' ');
    std::string header = text.substr(0, blank);
    if (!header.empty() && header.front() == ':')
        header.erase(0, 1);
    if (header != "outp" && header != "output" && header != "outp:stat" && header != "outp:state" &&
        header != "output:stat" && header != "output:state")
        return std::nullopt;
    const std::string state = blank == std::string::npos ? std::string() : platform::trim(text.substr(blank + 1));
    if (state == "on" || state == "1")
        return true;
    if (state == "off" || state == "0")
        return false;
    return std::nullopt;
}

}  // namespace powermeter
