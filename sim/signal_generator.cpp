#include "sim/signal_generator.h"

#include "platform/text.h"

namespace sim {

bool SignalGenerator::dispatch(const Command& command)
{
    using Entry = CommandEntry<SignalGenerator>;
    static constexpr Entry table[] = {
        {"outp", &SignalGenerator::setOutput},
        {"outp:stat", &SignalGenerator::setOutput},
        {"outp?", &SignalGenerator::queryOutput},
        {"outp:stat?", &SignalGenerator::queryOutput},
    };
    return dispatchFrom<SignalGenerator>(table, command);
}

void SignalGenerator::setOutput(const Command& command)
{
    const std::string state = platform::toLower(command.arguments);
    if (state == "on" || state == "1")
        outputOn_ = true;
    else if (state == "off" || state == "0")
        outputOn_ = false;
    else
        pushError(-224, "Illegal parameter value");
}

void SignalGenerator::queryOutput(const Command&)
{
    reply(outputOn_ ? "1" : "0");
}

}  // namespace sim
