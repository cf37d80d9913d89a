#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sim {

// One message as the instrument's parser sees it: the header in lower case (SCPI headers do not
// care about case) and the parameter text after the first blank.
struct Command {
    std::string header;
    std::string arguments;
    std::string raw;
};

Command parseCommand(std::string_view message);

// What an instrument on the simulated bus does with the messages it receives. Each model keeps
// its command set in a table of its own; this base class holds what IEEE 488.2 gives every
// instrument: the output buffer, the bounded error queue, "*cls", "*idn?" and "syst:err?".
class SimInstrument {
public:
    SimInstrument(const platform::Clock& clock, std::string identity);
    virtual ~SimInstrument() = default;
    SimInstrument(const SimInstrument&) = delete;
    SimInstrument& operator=(const SimInstrument&) = delete;

    // Handles one message from the controller (line feed optional). A new message discards an
    // unread reply and logs "Query INTERRUPTED", as IEEE 488.2 asks.
    void receive(std::string_view message);
    // The reply waiting in the output buffer, line feed included; nothing when none is waiting.
    std::optional<std::string> takeReply();
    // Device clear: empties the input and output buffers.
    void deviceClear() { output_.reset(); }

    // False while the instrument cannot be addressed (switched off, rebooting).
    virtual bool onBus() const { return true; }

    const std::string& identity() const { return identity_; }
    void pushError(int code, const std::string& text);
    std::size_t errorCount() const { return errors_.size(); }

    static constexpr std::size_t kErrorQueueLength = 20;

protected:
    template <typename Model>
    struct CommandEntry {
        std::string_view header;
        void (Model::*handle)(const Command&);
    };

    // Looks the command up in the model's own table; false when the model does not know it.
    virtual bool dispatch(const Command& command) = 0;

    template <typename Model>
    bool dispatchFrom(std::span<const CommandEntry<Model>> table, const Command& command)
    {
        for (const CommandEntry<Model>& entry : table) {
            if (entry.header == command.header) {
                (static_cast<Model*>(this)->*entry.handle)(command);
                return true;
            }
        }
        return false;
    }

    // Places a reply in the output buffer; the line feed is added here.
    void reply(std::string text);
    std::int64_t nowMs() const { return clock_.nowMs(); }

private:
    bool handleCommon(const Command& command);

    const platform::Clock& clock_;
    std::string identity_;
    std::optional<std::string> output_;
    std::deque<std::string> errors_;
};

// The text of a quoted SCPI string parameter without its quotes ('..' or "..").
std::string unquote(std::string_view text);

}  // namespace sim
