#include "sim/sim_visa.h"

#include "visa/resource_name.h"
#include "visa/resource_pattern.h"

namespace sim {

visa::ViSession SimVisa::create(Object object)
{
    // Handles count upwards and a closed one is not given out again while the counter runs on, so
    // a stale handle fails its lookup instead of reaching a newer object.
    const visa::ViSession handle = nextHandle_++;
    objects_.emplace(handle, std::move(object));
    return handle;
}

// A handle of the wrong kind gives null just like an unknown one, so callers report both as an
// invalid object. The pointer leads into the table and must not be kept past a close().
SimVisa::Object* SimVisa::object(visa::ViObject handle, Kind kind)
{
    const auto it = objects_.find(handle);
    return it != objects_.end() && it->second.kind == kind ? &it->second : nullptr;
}

visa::ViStatus SimVisa::openDefaultRM(visa::ViSession* rm)
{
    *rm = create({.kind = Kind::ResourceManager});
    return visa::VI_SUCCESS;
}

visa::ViStatus SimVisa::findRsrc(visa::ViSession rm, const std::string& expression,
                                 visa::ViFindList* list, std::uint32_t* count, std::string* first)
{
    *list = visa::VI_NULL;
    *count = 0;
    // All outputs are reset before the first check, so a failed search leaves a null list, a count
    // of 0 and an empty name.
    first->clear();
    if (object(rm, Kind::ResourceManager) == nullptr)
        return visa::VI_ERROR_INV_OBJECT;
    Object found{.kind = Kind::FindList, .parent = rm};
    for (const std::string& resource : bench_.presentResources()) {
        if (visa::matchesResourcePattern(expression, resource))
            found.found.push_back(resource);
    }
    // No list is created when nothing matches, so the caller has nothing to close.
    if (found.found.empty())
        return visa::VI_ERROR_RSRC_NFOUND;
    *count = static_cast<std::uint32_t>(found.found.size());
    *first = found.found.front();
    // The first name has already been handed out. With three matches the count is 3, findNext()
    // gives the second and third, and the call after that reports not found. The names are a copy
    // made now, so later changes on the bench do not alter the list.
    found.next = 1;
    *list = create(std::move(found));
    return visa::VI_SUCCESS;
}

visa::ViStatus SimVisa::findNext(visa::ViFindList list, std::string* next)
{
    next->clear();
    Object* findList = object(list, Kind::FindList);
    if (findList == nullptr)
        return visa::VI_ERROR_INV_OBJECT;
    // Reaching the end does not free the list; it stays until it or its manager is closed.
    if (findList->next >= findList->found.size())
        return visa::VI_ERROR_RSRC_NFOUND;
    *next = findList->found[findList->next++];
    return visa::VI_SUCCESS;
}

visa::ViStatus SimVisa::open(visa::ViSession rm, const std::string& resource, std::uint32_t,
                             std::uint32_t, visa::ViSession* vi)
{
    *vi = visa::VI_NULL;
    if (object(rm, Kind::ResourceManager) == nullptr)
        return visa::VI_ERROR_INV_OBJECT;
    // getAttribute() depends on this check: it parses the stored name again and uses the result
    // without testing it.
    if (!visa::parseGpibResource(resource))
        return visa::VI_ERROR_INV_RSRC_NAME;
    // Tells a well-formed address with nothing behind it from a malformed name. The session stores
    // the name, not the pointer found here.
    if (bench_.find(resource) == nullptr)
        return visa::VI_ERROR_RSRC_NFOUND;
    *vi = create({.kind = Kind::Instrument, .parent = rm, .resource = resource});
    bench_.logSession(BusEvent::Kind::Open, resource);
    return visa::VI_SUCCESS;
}

visa::ViStatus SimVisa::close(visa::ViObject handle)
{
    const auto it = objects_.find(handle);
    if (it == objects_.end())
        return visa::VI_ERROR_INV_OBJECT;
    // Only instrument sessions are logged, matching the entry open() made; managers and find lists
    // leave no trace.
    if (it->second.kind == Kind::Instrument)
        bench_.logSession(BusEvent::Kind::Close, it->second.resource);
    if (it->second.kind == Kind::ResourceManager) {
        // Closing a resource manager closes everything opened through it.
        for (auto child = objects_.begin(); child != objects_.end();) {
            if (child->second.parent == handle) {
                if (child->second.kind == Kind::Instrument)
                    bench_.logSession(BusEvent::Kind::Close, child->second.resource);
                // erase() returns the next element; advancing an iterator to an erased one would
                // be undefined. One pass is enough, since sessions and find lists have no children
                // of their own.
                child = objects_.erase(child);
            } else {
                ++child;
            }
        }
    }
    objects_.erase(handle);
    return visa::VI_SUCCESS;
}

visa::ViStatus SimVisa::getAttribute(visa::ViObject handle, visa::ViAttr attribute,
                                     visa::ViAttrState* value)
{
    Object* session = object(handle, Kind::Instrument);
    if (session == nullptr)
        return visa::VI_ERROR_INV_OBJECT;
    // The board and address come from the resource name, so only the time-out is state of the
    // session.
    const std::optional<visa::GpibResource> address = visa::parseGpibResource(session->resource);
    switch (attribute) {
    case visa::VI_ATTR_TMO_VALUE:
        *value = session->timeoutMs;
        return visa::VI_SUCCESS;
    case visa::VI_ATTR_INTF_TYPE:
        *value = visa::VI_INTF_GPIB;
        return visa::VI_SUCCESS;
    case visa::VI_ATTR_INTF_NUM:
        *value = static_cast<visa::ViAttrState>(address->board);
        return visa::VI_SUCCESS;
    case visa::VI_ATTR_GPIB_PRIMARY_ADDR:
        *value = static_cast<visa::ViAttrState>(address->primary);
        return visa::VI_SUCCESS;
    default:
        return visa::VI_ERROR_NSUP_ATTR;
    }
}

visa::ViStatus SimVisa::setAttribute(visa::ViObject handle, visa::ViAttr attribute,
                                     visa::ViAttrState value)
{
    Object* session = object(handle, Kind::Instrument);
    if (session == nullptr)
        return visa::VI_ERROR_INV_OBJECT;
    if (attribute != visa::VI_ATTR_TMO_VALUE)
        return visa::VI_ERROR_NSUP_ATTR;
    // The time-out is kept in 32 bits. Without this check 0x100000000 would be stored as 0.
    if (value > 0xFFFFFFFFu)
        return visa::VI_ERROR_NSUP_ATTR_STATE;
    session->timeoutMs = static_cast<std::uint32_t>(value);
    return visa::VI_SUCCESS;
}

visa::ViStatus SimVisa::statusDesc(visa::ViObject, visa::ViStatus status, std::string* text)
{
    *text = visa::describeStatus(status);
    return visa::VI_SUCCESS;
}

visa::ViStatus SimVisa::clear(visa::ViSession vi)
{
    Object* session = object(vi, Kind::Instrument);
    if (session == nullptr)
        return visa::VI_ERROR_INV_OBJECT;
    return bench_.clear(session->resource, session->timeoutMs);
}

visa::ViStatus SimVisa::readStb(visa::ViSession vi, std::uint16_t* statusByte)
{
    *statusByte = 0;
    Object* session = object(vi, Kind::Instrument);
    if (session == nullptr)
        return visa::VI_ERROR_INV_OBJECT;
    return bench_.serialPoll(session->resource, statusByte, session->timeoutMs);
}

visa::ViStatus SimVisa::printLine(visa::ViSession vi, std::string_view command)
{
    Object* session = object(vi, Kind::Instrument);
    if (session == nullptr)
        return visa::VI_ERROR_INV_OBJECT;
    // The line feed is added here, so callers pass the command without one.
    return bench_.write(session->resource, std::string(command) + "\n", session->timeoutMs);
}

visa::ViStatus SimVisa::queryLine(visa::ViSession vi, std::string_view command, std::string* reply,
                                  std::size_t capacity)
{
    reply->clear();
    // If the write fails, no read is tried and the reply stays empty. Write and read each get the
    // session's full time-out.
    const visa::ViStatus written = printLine(vi, command);
    if (visa::failed(written))
        return written;
    return readLine(vi, reply, capacity);
}

visa::ViStatus SimVisa::readLine(visa::ViSession vi, std::string* reply, std::size_t capacity)
{
    reply->clear();
    Object* session = object(vi, Kind::Instrument);
    if (session == nullptr)
        return visa::VI_ERROR_INV_OBJECT;
    std::string received;
    // One place is kept for a terminating zero: a capacity of 10 returns at most 9 characters, and
    // 0 returns none. What does not fit is lost, and the status does not tell of the cut.
    const visa::ViStatus status = bench_.read(session->resource, &received, session->timeoutMs);
    // Like a "%#t" read: the whole message is taken off the bus, the buffer keeps what fits.
    *reply = received.substr(0, capacity > 0 ? capacity - 1 : 0);
    return status;
}

}  // namespace sim
