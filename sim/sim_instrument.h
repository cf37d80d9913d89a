#pragma once

#include "platform/clock.h"
#include "platform/ini_file.h"
#include "sim/fault.h"
#include "sim/scpi.h"
#include "sim/signal_model.h"
#include "visa/status.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sim {

// What an instrument takes from the bench it stands on.
struct InstrumentContext {
    const platform::Clock& clock;
    SignalModel& signalModel;
    std::uint32_t seed = 1;
    double timeScale = 1.0;  // every instrument duration is multiplied by this
};

// How long the instrument needs for a message and for its self test, in instrument time.
struct InstrumentTiming {
    std::int64_t latencyMs = 2;
    std::int64_t selfTestMs = 5000;
};

// One command as its handler sees it.
struct Call {
    const scpi::ProgramCommand& command;
    const std::vector<int>& suffixes;
    scpi::Parameters parameters;
    int suffix(std::size_t i) const { return i < suffixes.size() ? suffixes[i] : 1; }
};

// A command the instrument could not take, kept even after "*cls" cleared its error queue.
struct Rejection {
    std::string command;
    int code;
    std::string text;
};

// What a bus operation did and how much instrument time it took.
struct BusOutcome {
    visa::ViStatus status = visa::VI_SUCCESS;
    std::int64_t takesMs = 0;
    std::string reply{};
};

// Non-volatile settings as key and value lines, for the bench's state file.
using StateEntries = std::vector<std::pair<std::string, std::string>>;

// An instrument on the simulated bus. Each model declares its commands once, in canonical SCPI
// form, with a handler; this base parses every message by the SCPI rules, keeps IEEE 488.2's
// output buffer, error queue and status registers with the common commands, runs each command
// on the instrument's own timeline (a slow command keeps it busy, an overlapped one completes
// later and "*OPC?" waits for it), applies the faults it was given, and records every command it
// had to reject.
class SimInstrument {
public:
    SimInstrument(InstrumentContext context, std::string identity, InstrumentTiming timing = {});
    virtual ~SimInstrument() = default;
    SimInstrument(const SimInstrument&) = delete;
    SimInstrument& operator=(const SimInstrument&) = delete;

    // A message from the controller, line feed optional. A new message discards an unread reply
    // ("Query INTERRUPTED").
    BusOutcome receive(std::string_view message, std::uint32_t timeoutMs);
    // The controller reads the reply: it waits for it up to the time-out. A reply that is not
    // ready in time stays behind, and the next message discards it.
    BusOutcome read(std::uint32_t timeoutMs);
    // When the reply waiting to be read is ready, in instrument time (kNever: it will not come in
    // any read's time); none when no reply waits.
    std::optional<std::int64_t> replyReadyAtMs() const;
    // Device clear: drops the unread reply and the input not yet carried out.
    void deviceClear();
    // A serial poll: the status byte; none while the instrument is off the bus. It goes past the
    // message exchange, so it neither discards nor waits for a reply.
    std::optional<int> serialPoll();
    // False while the instrument cannot be addressed (gone, switched off, rebooting).
    bool onBus() const;

    // Throws std::invalid_argument when the instrument has no command of that header.
    void addFault(const Fault& fault);
    void clearFaults() { faults_.clear(); }

    // The rejections kept (the first kMostRejections, each command cut to kLongestRejectedText)
    // and how many more there were.
    const std::vector<Rejection>& rejected() const { return rejected_; }
    std::size_t rejectionsNotKept() const { return rejectionsNotKept_; }
    const std::string& identity() const { return identity_; }
    std::size_t errorCount() const { return errors_.size(); }

    // The non-volatile part, for the bench's state file; told to the bench when it changes.
    virtual StateEntries saveState() const { return {}; }
    virtual void loadState(const platform::IniFile::Section&) {}
    std::function<void()> onStateChanged;

    static constexpr std::size_t kErrorQueueLength = 20;
    // One message may carry this many commands, and its queries this much reply, like an
    // instrument's input and output buffers; beyond, it queues "Too much data" (-223). So one
    // client's message costs a bounded amount of work.
    static constexpr std::size_t kMostUnitsPerMessage = 1000;
    static constexpr std::size_t kLongestReply = 64 * 1024;
    static constexpr std::size_t kMostRejections = 1000;
    static constexpr std::size_t kLongestRejectedText = 200;
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max() / 4;

protected:
    using Handler = std::function<void(const Call&)>;
    // Declares a command: its canonical header, how many parameters it takes, its handler.
    // Handlers report what they cannot do by throwing scpi::Error; a query that throws gives no
    // reply.
    void define(std::string_view canonicalHeader, std::size_t minParameters, std::size_t maxParameters,
                Handler handler);

    // For handlers: the instrument time at which the current command runs.
    std::int64_t now() const { return executionMs_; }
    void reply(std::string text) { replyAt(std::move(text), executionMs_); }
    void replyAt(std::string text, std::int64_t readyAtMs);
    // The command keeps the instrument busy this long.
    void takes(std::int64_t ms) { executionMs_ += scaled(ms); }
    // An overlapped operation that ends after this long; returns when. "*OPC?" waits for it.
    std::int64_t startOperation(std::int64_t ms);
    // Switched off or rebooting for this long; when it is back, what was not stored is lost.
    void goOffBus(std::int64_t ms);
    // When the instrument last went off the bus.
    std::int64_t offBusSinceMs() const { return wentOffAtMs_; }
    void pushError(int code, const std::string& text);
    void stateChanged() const;

    // The model's own "*RST", and its power-on (a power cycle or a reboot): the stored state stays.
    virtual void reset() {}
    virtual void powerOn() { reset(); }
    // Lets background work that has ended by `nowMs` take effect (a store, for example).
    virtual void catchUp(std::int64_t /*nowMs*/) {}
    virtual std::string options() const { return "0"; }
    virtual int selfTestResult() const { return 0; }

    SignalModel& signalModel() { return context_.signalModel; }
    const SignalModel& signalModel() const { return context_.signalModel; }
    std::mt19937& random() { return random_; }
    // A duration at the bench's pace. The part of a millisecond that rounding leaves is carried
    // into the next duration, so many short ones (a message's latency at a quick pace) add up to
    // what they add up to in real time instead of to nothing.
    std::int64_t scaled(std::int64_t ms);

private:
    struct Entry {
        scpi::Pattern pattern;
        std::size_t minParameters;
        std::size_t maxParameters;
        Handler handler;
    };
    struct Resolved {
        int entry;
        std::vector<int> suffixes;
    };
    struct ActiveFault {
        Fault fault;
        int entry;  // -1: every command
        int matched = 0;
        int hits = 0;
    };
    struct PendingReply {
        std::string text;
        std::int64_t readyAtMs;
        bool late = false;
    };

    void defineCommonCommands();
    // The status byte of IEEE 488.2 at that instrument time: EAV (an error is queued), MAV (a
    // reply is ready to be read), ESB (an enabled event is set) and MSS (a bit *SRE enables).
    int statusSummary(std::int64_t atMs) const;
    const Resolved& resolve(const scpi::ProgramCommand& command);
    ActiveFault* hitFault(int entry);
    void execute(const scpi::ProgramCommand& command, const Resolved& resolved, ActiveFault* fault);
    void reject(int code, const std::string& text, const std::string& command);
    // Carries out the power-on of an instrument whose time off the bus is over.
    void wakeIfDue();
    std::int64_t clockNow() const { return context_.clock.nowMs(); }

    InstrumentContext context_;
    std::string identity_;
    InstrumentTiming timing_;
    std::mt19937 random_;
    double scaledCarryMs_ = 0;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, Resolved> resolved_;
    std::vector<ActiveFault> faults_;
    std::vector<Rejection> rejected_;
    std::size_t rejectionsNotKept_ = 0;

    std::deque<std::string> errors_;
    int eventStatus_ = 0x80;  // power on
    int eventStatusEnable_ = 0;
    int serviceRequestEnable_ = 0;
    bool operationCompletePending_ = false;

    std::optional<PendingReply> pending_;
    std::int64_t executionMs_ = 0;
    std::int64_t busyUntilMs_ = 0;
    std::int64_t operationsDoneAtMs_ = 0;
    const ActiveFault* currentFault_ = nullptr;

    std::int64_t offUntilMs_ = -1;
    std::int64_t wentOffAtMs_ = 0;
    bool powerOnPending_ = false;
    bool goneForGood_ = false;
};

}  // namespace sim
