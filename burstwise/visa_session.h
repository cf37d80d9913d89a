#pragma once

#include "burstwise/vantor.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "visa/visa.h"

#include <array>
#include <cstdint>
#include <string>

namespace burstwise {

// queryInstrument's rule: writes the query line, reads the reply into `result` (up to its first
// line feed) and returns true when the read timed out; any other failure gives "" and false.
bool QueryLine(visa::Visa& visa, visa::ViSession vi, const std::string& query, std::string* result);

// Burstwise's one way to the instruments (clsVisa): the resource manager session, the search for
// T530s, and the write, query and checked-write calls of the measurements. Calls that talk to the
// instrument return true when an error occurred, and the checked write passes a sequence's
// running error flag along, so the first failure silences the rest.
class clsVisa {
public:
    clsVisa(visa::Visa& visa, platform::Prompter& prompter, platform::Clock& clock);

    int numT530s() const { return numT530s_; }

    // Searches the bus and keeps every T530 it finds. A VISA failure is shown to the user and
    // the search ends with none.
    void seekT530s();

    bool queryInstrument(visa::ViSession vi, const std::string& query, std::string& result);
    bool sendWithStatusCheck(visa::ViSession vi, bool errorOccurred, const std::string& command);
    // Reads the error queue's next entry: true when it holds an error or could not be read.
    bool errorQueued(visa::ViSession vi);
    bool getMeasurementResult(visa::ViSession vi, const std::string& measName, std::string& measResult);
    void sendInstrument(visa::ViSession vi, const std::string& text);
    const clsVantor& getT530(int index) const { return table_.at(static_cast<std::size_t>(index)); }

    // Polls "INIT:DONE?" until the reply names the measurement, letting the window's events run
    // between polls. True when a poll failed, or the measurement had not ended after
    // kCompletionLimitMs: a test set whose measurement never completes ends the sequence with
    // an error instead of being asked for ever.
    bool waitForCompletion(visa::ViSession vi, const std::string& doneName);
    // A fetch of one result: true when it failed.
    bool fetch(visa::ViSession vi, const std::string& query, std::string* reply);

    // Longer than any measurement of up to 999 bursts takes.
    static constexpr std::int64_t kCompletionLimitMs = 60000;
    static constexpr std::size_t kReplyBufferLength = 512;

    visa::Visa& library() { return visa_; }
    platform::Clock& clock() { return clock_; }

private:
    void failure(const std::string& title, const std::string& text);

    visa::Visa& visa_;
    platform::Prompter& prompter_;
    platform::Clock& clock_;
    visa::ViSession defrm_ = 0;
    int numT530s_ = 0;
    std::array<clsVantor, 101> table_{};
};

}  // namespace burstwise
