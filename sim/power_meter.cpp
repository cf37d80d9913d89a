#include "sim/power_meter.h"

namespace sim {

bool PowerMeter::dispatch(const Command& command)
{
    using Entry = CommandEntry<PowerMeter>;
    static constexpr Entry table[] = {
        {"*opt?", &PowerMeter::options},
    };
    return dispatchFrom<PowerMeter>(table, command);
}

void PowerMeter::options(const Command&)
{
    reply("0");
}

}  // namespace sim
