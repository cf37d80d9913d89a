/*
 * Reads a set of the test set's settings and turns them back into the commands that restore them.
 * ReadTestSetSettings asks quietly and returns nothing if any reply is unusable, so a caller holds
 * a full set or none. PutBack sends the list PutBackCommands builds, in its order. Replies are
 * checked on reading because destination, level and frequency later go into commands as text.
 */
#include "instrument/test_set_settings.h"

#include "platform/text.h"

#include <algorithm>
#include <cctype>

namespace instrument {
namespace {

// A short wait: a test set whose firmware does not know a query gives no reply at all.
constexpr long kSettingsQueryTimeoutMs = 3000;

std::optional<bool> onOff(const std::optional<std::string>& reply)
{
    // Only "1" and "0" count; a missing reply or one such as "ON" gives nothing, which stays
    // distinct from off.
    if (reply && platform::trim(*reply) == "1")
        return true;
    if (reply && platform::trim(*reply) == "0")
        return false;
    return std::nullopt;
}

// A number sent back as the test set wrote it; only a finite number goes back on the wire.
std::optional<std::string> number(const std::optional<std::string>& reply)
{
    if (!reply || !platform::parseDecimal(platform::trim(*reply)))
        return std::nullopt;
    return platform::trim(*reply);
}

// A routing is a word of the test set's own ("S1S2_RFINOUT"); nothing else goes back on the wire.
std::optional<std::string> word(const std::optional<std::string>& reply)
{
    if (!reply)
        return std::nullopt;
    const std::string text = platform::trim(*reply);
    // all_of is true for an empty text, hence the separate test. The unsigned char parameter
    // matters because isalnum is undefined for negative values.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '_';
    });
    return plain ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace

std::optional<TestSetSettings> ReadTestSetSettings(clsGPIB& gpib, bool source2Fitted)
{
    const auto ask = [&gpib](const std::string& query) {
        return gpib.QuietQuery(kTestSet, query, Timeout{kSettingsQueryTimeoutMs});
    };
    const std::optional<bool> userCorrection = onOff(ask("syst:corr:stat?"));
    if (!userCorrection)
        return std::nullopt;
    const std::optional<std::string> destination = word(ask("pl13:stat:rfio:rfs:dest?"));
    if (!destination)
        return std::nullopt;
    TestSetSettings settings{*userCorrection, *destination, {}};
    // Source 2 is asked only when fitted, since an unanswered query would discard the whole set.
    // Entry 0 holds source 1, which is why PutBackCommands adds 1 to its index.
    for (int source = 1; source <= (source2Fitted ? 2 : 1); ++source) {
        const std::string s = "pl13:stat:rfs" + std::to_string(source);
        const std::optional<bool> on = onOff(ask(s + ":lev:rf?"));
        const std::optional<bool> correction = onOff(ask(s + ":lev:sysl:cal?"));
        const std::optional<std::string> level = number(ask(s + ":lev:norm:ampl?"));
        const std::optional<std::string> frequency = number(ask(s + ":freq?"));
        if (!on || !correction || !level || !frequency)
            return std::nullopt;
        settings.sources.push_back({*on, *correction, *level, *frequency});
    }
    return settings;
}

std::vector<std::string> PutBackCommands(const TestSetSettings& settings)
{
    std::vector<std::string> commands{"pl13:stat:rfio:rfs:dest " + platform::toLower(settings.destination)};
    for (std::size_t i = 0; i < settings.sources.size(); ++i) {
        const SourceSettings& source = settings.sources[i];
        const std::string s = "pl13:stat:rfs" + std::to_string(i + 1);
        commands.push_back(s + ":lev:norm:ampl " + source.levelDbm);
        commands.push_back(s + ":freq " + source.frequencyHz);
        commands.push_back(s + ":lev:sysl:cal " + (source.levelCorrection ? "on" : "off"));
    }
    // Outputs are switched in a second pass, so a source turned on here has already been sent its
    // saved level, frequency and correction.
    for (std::size_t i = 0; i < settings.sources.size(); ++i)
        commands.push_back("pl13:stat:rfs" + std::to_string(i + 1) + ":lev:rf " + (settings.sources[i].on ? "on" : "off"));
    commands.push_back(std::string("syst:corr:stat ") + (settings.userCorrection ? "on" : "off"));
    return commands;
}

bool PutBack(clsGPIB& gpib, const TestSetSettings& settings)
{
    for (const std::string& command : PutBackCommands(settings)) {
        gpib.cmd(kTestSet, command);
        // LastCallFailed tells only of the latest call, so it is read after each command. Commands
        // sent before a failure stay in effect.
        if (gpib.LastCallFailed())
            return false;
    }
    return true;
}

}  // namespace instrument
