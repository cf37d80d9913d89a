#pragma once

#include "visa/status.h"
#include "visa/stream_io.h"
#include "visa/visa.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace visa {

// The handles of a backend that reaches its instruments over a stream of its own (a socket, a
// Prologix adapter) rather than through a library: resource managers and the sessions opened
// through them, each session on a shared `Link`. A search finds nothing (the settings' aliases
// name such resources), and the only attribute a session keeps is its time-out.
template <typename Link>
class StreamSessions {
public:
    // `interfaceType` is VI_ATTR_INTF_TYPE of every session, `numberAttribute` the attribute that
    // reads a session's number (its board, its GPIB address).
    StreamSessions(ViAttrState interfaceType, ViAttr numberAttribute)
        : interfaceType_(interfaceType), numberAttribute_(numberAttribute)
    {
    }

    struct Session {
        ViSession parent = VI_NULL;
        int number = 0;  // what the backend says of the session: its board, its GPIB address
        std::shared_ptr<Link> link{};
        std::uint32_t timeoutMs = kDefaultTimeoutMs;
    };

    ViStatus openDefaultRM(ViSession* rm)
    {
        *rm = nextHandle_++;
        managers_.insert(*rm);
        return VI_SUCCESS;
    }

    bool isManager(ViSession rm) const { return managers_.count(rm) != 0; }

    ViStatus findRsrc(ViSession rm, ViFindList* list, std::uint32_t* count, std::string* first) const
    {
        *list = VI_NULL;
        *count = 0;
        first->clear();
        return isManager(rm) ? VI_ERROR_RSRC_NFOUND : VI_ERROR_INV_OBJECT;
    }

    ViSession add(ViSession rm, int number, std::shared_ptr<Link> link)
    {
        const ViSession vi = nextHandle_++;
        sessions_.emplace(vi, Session{rm, number, std::move(link)});
        return vi;
    }

    Session* session(ViSession vi)
    {
        const auto it = sessions_.find(vi);
        return it != sessions_.end() ? &it->second : nullptr;
    }

    // Closing a resource manager closes every session opened through it.
    ViStatus close(ViObject handle)
    {
        if (managers_.erase(handle) != 0) {
            std::erase_if(sessions_, [handle](const auto& child) { return child.second.parent == handle; });
            return VI_SUCCESS;
        }
        return sessions_.erase(handle) != 0 ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
    }

    ViStatus setAttribute(ViObject handle, ViAttr attribute, ViAttrState value)
    {
        Session* s = session(handle);
        if (s == nullptr)
            return VI_ERROR_INV_OBJECT;
        if (attribute != VI_ATTR_TMO_VALUE)
            return VI_ERROR_NSUP_ATTR;
        if (value > 0xFFFFFFFFu)
            return VI_ERROR_NSUP_ATTR_STATE;
        s->timeoutMs = static_cast<std::uint32_t>(value);
        return VI_SUCCESS;
    }

    // The attributes every such session has: its time-out, its interface's type and number, and
    // its number.
    ViStatus getAttribute(ViObject handle, ViAttr attribute, ViAttrState* value)
    {
        Session* s = session(handle);
        if (s == nullptr)
            return VI_ERROR_INV_OBJECT;
        if (attribute == VI_ATTR_TMO_VALUE)
            *value = s->timeoutMs;
        else if (attribute == VI_ATTR_INTF_TYPE)
            *value = interfaceType_;
        else if (attribute == numberAttribute_)
            *value = static_cast<ViAttrState>(s->number);
        else if (attribute == VI_ATTR_INTF_NUM)
            *value = 0;
        else
            return VI_ERROR_NSUP_ATTR;
        return VI_SUCCESS;
    }

    std::size_t size() const { return managers_.size() + sessions_.size(); }
    void clear()
    {
        sessions_.clear();
        managers_.clear();
    }

private:
    ViAttrState interfaceType_;
    ViAttr numberAttribute_;
    std::map<ViObject, Session> sessions_;
    std::set<ViObject> managers_;
    ViObject nextHandle_ = 1;
};

// A backend over streams of its own: the handles and attributes above, its subclass the rest.
template <typename Link>
class StreamVisa : public Visa {
public:
    ViStatus openDefaultRM(ViSession* rm) override { return sessions_.openDefaultRM(rm); }
    ViStatus findRsrc(ViSession rm, const std::string&, ViFindList* list, std::uint32_t* count,
                      std::string* first) override
    {
        return sessions_.findRsrc(rm, list, count, first);
    }
    ViStatus findNext(ViFindList, std::string* next) override
    {
        next->clear();
        return VI_ERROR_INV_OBJECT;
    }
    ViStatus close(ViObject object) override { return sessions_.close(object); }
    ViStatus getAttribute(ViObject object, ViAttr attribute, ViAttrState* value) override
    {
        return sessions_.getAttribute(object, attribute, value);
    }
    ViStatus setAttribute(ViObject object, ViAttr attribute, ViAttrState value) override
    {
        return sessions_.setAttribute(object, attribute, value);
    }
    ViStatus statusDesc(ViObject, ViStatus status, std::string* text) override
    {
        *text = describeStatus(status);
        return VI_SUCCESS;
    }
    // The message, then its reply, as one call that cancelPending cuts off.
    ViStatus queryLine(ViSession vi, std::string_view command, std::string* reply, std::size_t capacity) override
    {
        reply->clear();
        const CallWaker::Call call(waker_);
        const ViStatus written = printLine(vi, command);
        if (failed(written))
            return written;
        return readLine(vi, reply, capacity);
    }
    // Wakes the call's wait on its stream: the call ends as timed out, the stream stays, and what
    // comes late is dropped before the next message, as any unread data is.
    void cancelPending() override { waker_.cancel(); }
    void releaseIdleLinks() override
    {
        std::erase_if(kept_, [](const auto& link) { return link.second.use_count() == 1; });
    }

    std::size_t openObjects() const { return sessions_.size(); }

protected:
    StreamVisa(ViAttrState interfaceType, ViAttr numberAttribute) : sessions_(interfaceType, numberAttribute) {}

    StreamSessions<Link> sessions_;
    CallWaker waker_;
    // The links a backend keeps open between sessions and resource managers, by their peer's name:
    // programs open a session for a few messages and close it again, and a peer may take one
    // client at a time. releaseIdleLinks closes the ones no session holds.
    std::map<std::string, std::shared_ptr<Link>> kept_;
};

}  // namespace visa
