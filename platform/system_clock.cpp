#include "platform/system_clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {
namespace {
constexpr std::int64_t kSliceMs = 10;
}

std::int64_t SystemClock::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::waitMs(std::int64_t prescribedMs)
{
    const std::int64_t ms = pacedMs(prescribedMs);
    const std::int64_t deadline = nowMs() + ms;
    for (std::int64_t left = ms; left > 0 && !waitLeft(); left = deadline - nowMs()) {
        reportWaitMsLeft(left);
        pumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kSliceMs)));
    }
    pumpEvents();
}

void SystemClock::pumpEvents()
{
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
    throwIfEnding();
}

void SystemClock::pumpDuringCall(bool madeWhileEnding)
{
    if (!madeWhileEnding) {
        pumpEvents();
        return;
    }
    // Skips throwIfEnding, so a call made while ending can finish.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void SystemClock::sleepMs(std::int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SystemClock::requestEnd(int exitCode)
{
    // Read before the base call records the request; afterwards a first request would look like a
    // repeated one.
    const bool first = !endRequested();
    Clock::requestEnd(exitCode);
    if (first && QCoreApplication::instance() != nullptr)
        QCoreApplication::exit(*endRequested());
}

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace platform
