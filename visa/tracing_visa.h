#pragma once

#include "visa/io_trace.h"
#include "visa/visa.h"

#include <memory>

namespace visa {

// Passes every call to the backend it wraps (system library, sockets, simulated bench alike) and
// records it in the trace: when, on which session, which call, what went out or came back, the
// status and how long it took.
class TracingVisa : public Visa {
public:
    TracingVisa(std::unique_ptr<Visa> inner, IoTrace& trace) : inner_(std::move(inner)), trace_(trace) {}

    ViStatus openDefaultRM(ViSession* rm) override;
    ViStatus findRsrc(ViSession rm, const std::string& expression, ViFindList* list, std::uint32_t* count,
                      std::string* first) override;
    ViStatus findNext(ViFindList list, std::string* next) override;
    ViStatus open(ViSession rm, const std::string& resource, std::uint32_t accessMode, std::uint32_t openTimeoutMs,
                  ViSession* vi) override;
    ViStatus close(ViObject object) override;
    ViStatus getAttribute(ViObject object, ViAttr attribute, ViAttrState* value) override;
    ViStatus setAttribute(ViObject object, ViAttr attribute, ViAttrState value) override;
    ViStatus statusDesc(ViObject object, ViStatus status, std::string* text) override;
    ViStatus clear(ViSession vi) override;
    ViStatus readStb(ViSession vi, std::uint16_t* statusByte) override;
    ViStatus printLine(ViSession vi, std::string_view command) override;
    ViStatus queryLine(ViSession vi, std::string_view command, std::string* reply, std::size_t capacity) override;
    ViStatus readLine(ViSession vi, std::string* reply, std::size_t capacity) override;
    void cancelPending() override { inner_->cancelPending(); }
    void releaseIdleLinks() override { inner_->releaseIdleLinks(); }

    Visa& inner() { return *inner_; }

private:
    // Runs `call` and records it; `describe` gives the data once the call has returned.
    template <typename Call, typename Describe>
    ViStatus traced(ViObject object, const char* name, Call&& call, Describe&& describe);
    // Records what the backend dropped unread during the call, before the call's own line.
    void traceDiscarded(ViSession vi);

    std::unique_ptr<Visa> inner_;
    IoTrace& trace_;
};

}  // namespace visa
