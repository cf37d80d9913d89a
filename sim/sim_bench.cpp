#include "sim/sim_bench.h"

#include "platform/text.h"

#include <stdexcept>

namespace sim {

bool faultKindFromName(const std::string& name, FaultKind* kind)
{
    struct Name {
        const char* name;
        FaultKind kind;
    };
    static constexpr Name names[] = {
        {"timeout", FaultKind::Timeout},         {"write-error", FaultKind::WriteError},
        {"error-queue", FaultKind::ErrorQueue},  {"garbage", FaultKind::Garbage},
        {"gone", FaultKind::Gone},
    };
    for (const Name& n : names) {
        if (platform::equalsIgnoreCase(name, n.name)) {
            *kind = n.kind;
            return true;
        }
    }
    return false;
}

SimBench::SimBench(const platform::Clock& clock, std::uint32_t seed) : clock_(clock), random_(seed) {}

void SimBench::addInstrument(std::string resource, std::unique_ptr<SimInstrument> instrument)
{
    if (slot(resource) != nullptr)
        throw std::invalid_argument("two instruments at " + resource);
    slots_.push_back({std::move(resource), std::move(instrument), {}, 0, false, nullptr});
}

SimBench::Slot* SimBench::slot(const std::string& resource)
{
    for (Slot& s : slots_) {
        if (platform::equalsIgnoreCase(s.resource, resource))
            return &s;
    }
    return nullptr;
}

SimInstrument* SimBench::find(const std::string& resource) const
{
    for (const Slot& s : slots_) {
        if (platform::equalsIgnoreCase(s.resource, resource))
            return s.instrument.get();
    }
    return nullptr;
}

void SimBench::setFault(const std::string& resource, Fault fault)
{
    Slot* s = slot(resource);
    if (s == nullptr)
        throw std::invalid_argument("no instrument at " + resource);
    s->faults.push_back(std::move(fault));
}

void SimBench::clearFaults(const std::string& resource)
{
    if (Slot* s = slot(resource)) {
        s->faults.clear();
        s->readFault = nullptr;
    }
}

bool SimBench::reachable(const Slot* s) const
{
    return s != nullptr && !s->gone && s->instrument->onBus();
}

std::vector<std::string> SimBench::presentResources() const
{
    std::vector<std::string> present;
    for (const Slot& s : slots_) {
        if (reachable(&s))
            present.push_back(s.resource);
    }
    return present;
}

const Fault* SimBench::faultFor(Slot& s, std::string_view message) const
{
    for (const Fault& fault : s.faults) {
        const bool started = s.messages > fault.after;
        const bool hits = fault.onCommand.empty() ||
                          platform::toLower(message).rfind(platform::toLower(fault.onCommand), 0) == 0;
        if (started && hits)
            return &fault;
    }
    return nullptr;
}

visa::ViStatus SimBench::write(const std::string& resource, std::string_view message,
                               std::uint32_t timeoutMs)
{
    Slot* s = slot(resource);
    visa::ViStatus status = visa::VI_SUCCESS;
    if (s != nullptr && reachable(s)) {
        ++s->messages;
        const Fault* fault = faultFor(*s, message);
        s->readFault = nullptr;
        if (fault != nullptr && fault->kind == FaultKind::Gone)
            s->gone = true;
        if (s->gone) {
            status = visa::VI_ERROR_NLISTENERS;
        } else if (fault != nullptr && fault->kind == FaultKind::WriteError) {
            status = visa::VI_ERROR_IO;
        } else {
            s->instrument->receive(message);
            if (fault != nullptr && fault->kind == FaultKind::ErrorQueue)
                s->instrument->pushError(-222, "Data out of range");
            s->readFault = fault;
        }
    } else {
        status = visa::VI_ERROR_NLISTENERS;
    }
    log(BusEvent::Kind::Write, resource, std::string(message), status, timeoutMs);
    return status;
}

visa::ViStatus SimBench::read(const std::string& resource, std::string* reply, std::uint32_t timeoutMs)
{
    Slot* s = slot(resource);
    reply->clear();
    visa::ViStatus status = visa::VI_SUCCESS;
    if (!reachable(s)) {
        status = visa::VI_ERROR_NLISTENERS;
    } else {
        const Fault* fault = s->readFault;
        s->readFault = nullptr;
        std::optional<std::string> waiting = s->instrument->takeReply();
        if (!waiting || (fault != nullptr && fault->kind == FaultKind::Timeout))
            status = visa::VI_ERROR_TMO;
        else if (fault != nullptr && fault->kind == FaultKind::Garbage)
            *reply = garbage();
        else
            *reply = std::move(*waiting);
    }
    log(BusEvent::Kind::Read, resource, *reply, status, timeoutMs);
    return status;
}

visa::ViStatus SimBench::clear(const std::string& resource, std::uint32_t timeoutMs)
{
    Slot* s = slot(resource);
    visa::ViStatus status = visa::VI_SUCCESS;
    if (reachable(s))
        s->instrument->deviceClear();
    else
        status = visa::VI_ERROR_NLISTENERS;
    log(BusEvent::Kind::Clear, resource, {}, status, timeoutMs);
    return status;
}

void SimBench::logSession(BusEvent::Kind kind, const std::string& resource)
{
    log(kind, resource, {}, visa::VI_SUCCESS, 0);
}

std::string SimBench::garbage()
{
    // Line noise: printable and high bytes in no order, ended like a proper reply.
    std::uniform_int_distribution<int> length(3, 24);
    std::uniform_int_distribution<int> byte(0x21, 0xFE);
    std::string text;
    for (int n = length(random_); n > 0; --n)
        text.push_back(static_cast<char>(byte(random_)));
    return text + "\n";
}

void SimBench::log(BusEvent::Kind kind, const std::string& resource, std::string text,
                   visa::ViStatus status, std::uint32_t timeoutMs)
{
    transcript_.add({kind, resource, std::move(text), status, timeoutMs, clock_.nowMs()});
}

}  // namespace sim
