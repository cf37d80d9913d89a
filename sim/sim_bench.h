#pragma once

#include "platform/clock.h"
#include "sim/fault.h"
#include "sim/signal_model.h"
#include "sim/sim_instrument.h"
#include "sim/transcript.h"
#include "visa/status.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct BenchOptions {
    std::uint32_t seed = 1;
    // Every instrument duration is multiplied by this; below 1 a demonstration runs faster.
    double timeScale = 1.0;
    // The transcript keeps at most this many events; 0 keeps all.
    std::size_t transcriptLimit = 0;
};

// The simulated GPIB bus: the instruments at their resource addresses, the signal model they
// share, and the transcript of every transaction. Bus operations cost instrument time: the bench
// blocks on the clock as a real VISA call blocks (under the test clock, time just moves on).
class SimBench {
public:
    explicit SimBench(platform::Clock& clock, BenchOptions options = {});
    ~SimBench();

    // What an instrument built for this bench needs.
    InstrumentContext context();
    SignalModel& signalModel() { return model_; }
    const SignalModel& signalModel() const { return model_; }
    const BenchOptions& options() const { return options_; }

    // Puts an instrument on the bus; resources are found in the order they were added.
    template <typename Model>
    Model& add(std::string resource, std::unique_ptr<Model> instrument)
    {
        Model& model = *instrument;
        addInstrument(std::move(resource), std::move(instrument));
        return model;
    }

    SimInstrument* find(const std::string& resource) const;
    // Throws std::invalid_argument for an unknown resource or a header the instrument lacks.
    void setFault(const std::string& resource, const Fault& fault);
    void clearFaults(const std::string& resource);

    // The resources that answer on the bus now, in bus order.
    std::vector<std::string> presentResources() const;

    // Every command an instrument rejected, as "resource: command (error)"; an end-to-end test
    // ends by checking this is empty.
    std::vector<std::string> rejectedCommands() const;

    // Keeps the instruments' non-volatile state in this file: loads it now (unless `clean`),
    // writes it whenever it changes. Throws platform::IniError for a file it cannot read.
    void useStateFile(const std::filesystem::path& file, bool clean);

    Transcript& transcript() { return transcript_; }
    const Transcript& transcript() const { return transcript_; }
    const platform::Clock& clock() const { return clock_; }

    // Bus operations, used by the simulated VISA backend. Each logs itself in the transcript.
    visa::ViStatus write(const std::string& resource, std::string_view message, std::uint32_t timeoutMs);
    visa::ViStatus read(const std::string& resource, std::string* reply, std::uint32_t timeoutMs);
    visa::ViStatus clear(const std::string& resource, std::uint32_t timeoutMs);
    // A serial poll of the instrument's status byte.
    visa::ViStatus serialPoll(const std::string& resource, std::uint16_t* statusByte, std::uint32_t timeoutMs);
    void logSession(BusEvent::Kind kind, const std::string& resource);
    // When the instrument's unread reply is ready (see SimInstrument::replyReadyAtMs).
    std::optional<std::int64_t> replyReadyAtMs(const std::string& resource) const;
    // Called from another thread while the program ends: the bus operation going on stops taking
    // time and ends as timed out, as visa::Visa::cancelPending asks.
    void cancelPending();

private:
    struct Slot {
        std::string resource;
        std::unique_ptr<SimInstrument> instrument;
    };

    void addInstrument(std::string resource, std::unique_ptr<SimInstrument> instrument);
    Slot* slot(const std::string& resource);
    const Slot* slot(const std::string& resource) const;
    class Call;
    void saveState() const;
    // Lets the operation's instrument time pass; false when cancelPending cut it short.
    bool takeTime(std::int64_t ms);
    void log(BusEvent::Kind kind, const std::string& resource, std::string text, visa::ViStatus status,
             std::uint32_t timeoutMs);

    platform::Clock& clock_;
    BenchOptions options_;
    SignalModel model_;
    std::vector<Slot> slots_;
    Transcript transcript_;
    std::filesystem::path stateFile_;
    std::mutex callMutex_;
    bool inCall_ = false;
    bool cancelled_ = false;
};

}  // namespace sim
