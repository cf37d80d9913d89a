#pragma once

#include "visa/visa.h"

#include <string>

namespace testing_support {

// Passes every call on to the backend it wraps and knows, on the caller's thread, which query's
// reply is being waited for: a test that acts in the middle of a call (a close box pressed during
// a read that will not be answered) waits for that query rather than for some time to pass.
class QueryWatch : public visa::Visa {
public:
    explicit QueryWatch(visa::Visa& inner) : inner_(inner) {}

    // The query whose reply is awaited now; "" when none is.
    const std::string& pending() const { return pending_; }

    visa::ViStatus openDefaultRM(visa::ViSession* rm) override { return inner_.openDefaultRM(rm); }
    visa::ViStatus findRsrc(visa::ViSession rm, const std::string& expression, visa::ViFindList* list,
                            std::uint32_t* count, std::string* first) override
    {
        return inner_.findRsrc(rm, expression, list, count, first);
    }
    visa::ViStatus findNext(visa::ViFindList list, std::string* next) override { return inner_.findNext(list, next); }
    visa::ViStatus open(visa::ViSession rm, const std::string& resource, std::uint32_t accessMode,
                        std::uint32_t openTimeoutMs, visa::ViSession* vi) override
    {
        return inner_.open(rm, resource, accessMode, openTimeoutMs, vi);
    }
    visa::ViStatus close(visa::ViObject object) override { return inner_.close(object); }
    visa::ViStatus getAttribute(visa::ViObject object, visa::ViAttr attribute, visa::ViAttrState* value) override
    {
        return inner_.getAttribute(object, attribute, value);
    }
    visa::ViStatus setAttribute(visa::ViObject object, visa::ViAttr attribute, visa::ViAttrState value) override
    {
        return inner_.setAttribute(object, attribute, value);
    }
    visa::ViStatus statusDesc(visa::ViObject object, visa::ViStatus status, std::string* text) override
    {
        return inner_.statusDesc(object, status, text);
    }
    visa::ViStatus clear(visa::ViSession vi) override { return inner_.clear(vi); }
    visa::ViStatus readStb(visa::ViSession vi, std::uint16_t* statusByte) override
    {
        return inner_.readStb(vi, statusByte);
    }
    visa::ViStatus printLine(visa::ViSession vi, std::string_view command) override
    {
        return inner_.printLine(vi, command);
    }
    visa::ViStatus queryLine(visa::ViSession vi, std::string_view command, std::string* reply,
                             std::size_t capacity) override
    {
        pending_ = command;
        const visa::ViStatus status = inner_.queryLine(vi, command, reply, capacity);
        pending_.clear();
        return status;
    }
    visa::ViStatus readLine(visa::ViSession vi, std::string* reply, std::size_t capacity) override
    {
        return inner_.readLine(vi, reply, capacity);
    }
    std::string takeDiscarded(visa::ViSession vi) override { return inner_.takeDiscarded(vi); }
    void releaseIdleLinks() override { inner_.releaseIdleLinks(); }
    void cancelPending() override { inner_.cancelPending(); }

private:
    visa::Visa& inner_;
    std::string pending_;
};

}  // namespace testing_support
