/*
 * Reads a script command as text and works out what it does to the signal generator, without
 * sending anything. Both functions trim and lower-case the command, then compare the header before
 * the first blank with a fixed set of spellings. An empty result means the command says nothing on
 * the matter, so a caller can keep the state it knew.
 */
#include "powermeter/generator_output.h"

#include "platform/text.h"

#include <cstring>
#include <string>
#include <utility>

namespace powermeter {

namespace {

// The command's header in lower case without a leading colon.
std::string headerOf(const std::string& text)
{
    std::string header = text.substr(0, text.find(' '));
    if (!header.empty() && header.front() == ':')
        header.erase(0, 1);
    return header;
}

}  // namespace

std::optional<double> SetsFrequencyMHz(std::string_view command)
{
    const std::string text = platform::toLower(platform::trim(command));
    const std::string header = headerOf(text);
    // A query such as "freq?" keeps its question mark in the header and so matches none of these.
    if (header != "freq" && header != "frequency" && header != "freq:cw" && header != "frequency:cw")
        return std::nullopt;
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return std::nullopt;
    std::string argument = platform::trim(text.substr(blank + 1));
    double scale = 1e-6;  // Hz
    // "hz" has to come last, since the other units end in it too: "824.01 mhz" would lose only
    // "hz" and leave "824.01 m".
    for (const auto& [unit, toMHz] : {std::pair("ghz", 1e3), std::pair("mhz", 1.0), std::pair("khz", 1e-3),
                                      std::pair("hz", 1e-6)}) {
        if (argument.size() > std::strlen(unit) && argument.compare(argument.size() - std::strlen(unit),
                                                                    std::strlen(unit), unit) == 0) {
            argument = platform::trim(argument.substr(0, argument.size() - std::strlen(unit)));
            scale = toMHz;
            break;
        }
    }
    const std::optional<double> value = platform::parseDecimal(argument);
    if (!value)
        return std::nullopt;
    // "824010000" without a unit keeps the 1e-6 scale and gives 824.01.
    return *value * scale;
}

std::optional<bool> SwitchesOutput(std::string_view command)
{
    const std::string text = platform::toLower(platform::trim(command));
    if (text == "*rst")
        return false;
    const std::size_t blank = text.find(' ');
    const std::string header = headerOf(text);
    if (header != "outp" && header != "output" && header != "outp:stat" && header != "outp:state" &&
        header != "output:stat" && header != "output:state")
        return std::nullopt;
    const std::string state = blank == std::string::npos ? std::string() : platform::trim(text.substr(blank + 1));
    if (state == "on" || state == "1")
        return true;
    if (state == "off" || state == "0")
        return false;
    // An output command with any other argument, or with none, leaves the state unknown.
    return std::nullopt;
}

}  // namespace powermeter
