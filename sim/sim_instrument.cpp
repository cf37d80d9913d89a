#include "sim/sim_instrument.h"

#include "platform/text.h"

namespace sim {

Command parseCommand(std::string_view message)
{
    std::string text = platform::trim(message);
    const std::size_t blank = text.find(' ');
    Command command;
    command.header = platform::toLower(text.substr(0, blank));
    if (blank != std::string::npos)
        command.arguments = platform::trim(text.substr(blank + 1));
    command.raw = std::move(text);
    return command;
}

std::string unquote(std::string_view text)
{
    std::string trimmed = platform::trim(text);
    if (trimmed.size() >= 2 && (trimmed.front() == '\'' || trimmed.front() == '"') &&
        trimmed.back() == trimmed.front())
        return trimmed.substr(1, trimmed.size() - 2);
    return trimmed;
}

SimInstrument::SimInstrument(const platform::Clock& clock, std::string identity)
    : clock_(clock), identity_(std::move(identity))
{
}

void SimInstrument::receive(std::string_view message)
{
    if (output_) {
        output_.reset();
        pushError(-410, "Query INTERRUPTED");
    }
    const Command command = parseCommand(message);
    if (command.header.empty())
        return;
    if (!handleCommon(command) && !dispatch(command))
        pushError(-113, "Undefined header");
}

std::optional<std::string> SimInstrument::takeReply()
{
    std::optional<std::string> reply = std::move(output_);
    output_.reset();
    return reply;
}

void SimInstrument::pushError(int code, const std::string& text)
{
    // A full queue keeps its oldest entries and marks the loss in its last one.
    if (errors_.size() >= kErrorQueueLength) {
        errors_.back() = "-350,\"Queue overflow\"";
        return;
    }
    errors_.push_back(std::to_string(code) + ",\"" + text + "\"");
}

void SimInstrument::reply(std::string text)
{
    output_ = std::move(text) + "\n";
}

bool SimInstrument::handleCommon(const Command& command)
{
    if (command.header == "*cls") {
        errors_.clear();
        return true;
    }
    if (command.header == "*idn?") {
        reply(identity_);
        return true;
    }
    if (command.header == "syst:err?" || command.header == "system:error?") {
        if (errors_.empty()) {
            reply("0,\"No error\"");
        } else {
            reply(errors_.front());
            errors_.pop_front();
        }
        return true;
    }
    return false;
}

}  // namespace sim
