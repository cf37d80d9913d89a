#pragma once

#include "platform/manual_clock.h"

#include <functional>
#include <string>

namespace testing_support {

// What a window's status line says at the first event pump of what `start` sets going (a run
// that the click on Run Test starts).
inline std::string FirstStatus(platform::ManualClock& clock, const std::function<std::string()>& status,
                               const std::function<void()>& start)
{
    std::string first;
    clock.onPump([&] {
        if (first.empty())
            first = status();
    });
    start();
    clock.onPump({});
    return first;
}

}  // namespace testing_support
