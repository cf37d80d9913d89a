#pragma once

#include "platform/clock.h"
#include "sim/fault.h"
#include "sim/sim_instrument.h"
#include "sim/transcript.h"
#include "visa/status.h"

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The simulated GPIB bus: the instruments at their resource addresses, the faults switched on
// for them and the transcript of every transaction.
class SimBench {
public:
    explicit SimBench(const platform::Clock& clock, std::uint32_t seed = 1);

    // Puts an instrument on the bus; resources are found in the order they were added.
    template <typename Model>
    Model& add(std::string resource, std::unique_ptr<Model> instrument)
    {
        Model& model = *instrument;
        addInstrument(std::move(resource), std::move(instrument));
        return model;
    }

    SimInstrument* find(const std::string& resource) const;
    void setFault(const std::string& resource, Fault fault);
    void clearFaults(const std::string& resource);

    // The resources that answer on the bus now, in bus order.
    std::vector<std::string> presentResources() const;

    Transcript& transcript() { return transcript_; }
    const Transcript& transcript() const { return transcript_; }
    const platform::Clock& clock() const { return clock_; }

    // Bus operations, used by the simulated VISA backend. Each logs itself in the transcript.
    visa::ViStatus write(const std::string& resource, std::string_view message, std::uint32_t timeoutMs);
    visa::ViStatus read(const std::string& resource, std::string* reply, std::uint32_t timeoutMs);
    visa::ViStatus clear(const std::string& resource, std::uint32_t timeoutMs);
    void logSession(BusEvent::Kind kind, const std::string& resource);

private:
    struct Slot {
        std::string resource;
        std::unique_ptr<SimInstrument> instrument;
        std::vector<Fault> faults;
        int messages = 0;
        bool gone = false;
        const Fault* readFault = nullptr;  // the fault that hits the reply of the last message
    };

    void addInstrument(std::string resource, std::unique_ptr<SimInstrument> instrument);
    Slot* slot(const std::string& resource);
    const Fault* faultFor(Slot& slot, std::string_view message) const;
    bool reachable(const Slot* slot) const;
    std::string garbage();
    void log(BusEvent::Kind kind, const std::string& resource, std::string text,
             visa::ViStatus status, std::uint32_t timeoutMs);

    const platform::Clock& clock_;
    std::mt19937 random_;
    std::vector<Slot> slots_;
    Transcript transcript_;
};

}  // namespace sim
