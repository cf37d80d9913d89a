/*
 * Presents several VISA backends to the programs above as one. Each handle given out is a key in
 * objects_, and the record behind it names the backend and that backend's own handle, so a session
 * call looks up its record and passes on the inner handle. openDefaultRM has to come first, since
 * findRsrc and open need the manager record it makes. Aliases are checked once, in the
 * constructor, and the other methods rely on that. Sessions hold pointers into aliases_, so that
 * vector must not change while the router lives.
 */
#include "visa/routing_visa.h"

#include "visa/resource_pattern.h"
#include "visa/resource_name.h"

#include <algorithm>

namespace visa {
namespace {

// Compares parsed addresses rather than text, so two spellings of one address count as the same,
// and a name without a board number compares as board 0. A name that does not parse equals
// nothing, not even itself.
bool sameGpibResource(const std::string& a, const std::string& b)
{
    const std::optional<GpibResource> left = parseGpibResource(a);
    const std::optional<GpibResource> right = parseGpibResource(b);
    return left && right && left->board == right->board && left->primary == right->primary;
}

}  // namespace

RoutingVisa::RoutingVisa(std::unique_ptr<Visa> primary, std::vector<ResourceAlias> aliases)
    : primary_(std::move(primary)), aliases_(std::move(aliases))
{
    // Aliases are taken in list order and the first bad one ends construction, its index going
    // into the AliasError so the caller can point at the entry.
    for (std::size_t i = 0; i < aliases_.size(); ++i) {
        const ResourceAlias& alias = aliases_[i];
        if (!parseGpibResource(alias.name))
            throw AliasError("\"" + alias.name + "\" is no GPIB resource name (GPIB0::14::INSTR)", i);
        if (!parseSocketResource(alias.target) && !parsePrologixResource(alias.target) &&
            !parseVxi11Resource(alias.target))
            throw AliasError("\"" + alias.target + "\" is no socket resource name (TCPIP0::host::port::SOCKET), "
                             "instrument behind a Prologix adapter (PRLGX-TCPIP::host::14::INSTR, "
                             "PRLGX-ASRL::/dev/ttyUSB0::14::INSTR) nor VXI-11 device (TCPIP0::host::gpib0,14::INSTR)",
                             i);
        // The port is handed to the VXI-11 backend alone, so on another kind of target it is
        // refused rather than silently ignored.
        if (alias.port > 0 && !parseVxi11Resource(alias.target))
            throw AliasError("only a VXI-11 target (TCPIP0::host::gpib0,14::INSTR) takes a Port", i);
        if (alias.port > 0)
            vxi11_.usePort(alias.target, alias.port);
        // Comparing with the earlier entries is enough to find every pair, and it puts the blame
        // on the later one: if entries 0 and 2 share an address, the error carries index 2.
        for (std::size_t j = 0; j < i; ++j) {
            if (sameGpibResource(aliases_[j].name, alias.name))
                throw AliasError("\"" + alias.name + "\" is given twice", i);
        }
        // Takes effect for socket targets only, because expectGreeting ignores a name that does
        // not parse as a socket resource.
        if (alias.greetingMs > 0)
            sockets_.expectGreeting(alias.target, alias.greetingMs);
    }
}

RoutingVisa::~RoutingVisa()
{
    // Sessions go before managers: closing a manager also closes its sessions in the backend,
    // after which their inner handles would no longer be valid to close.
    for (auto& [handle, o] : objects_) {
        if (o.kind == Kind::Session)
            o.backend->close(o.inner);
    }
    for (auto& [handle, o] : objects_) {
        if (o.kind == Kind::ResourceManager)
            (void)closeInner(o);
    }
}

// Looks up a handle and checks its kind, so a find list passed where a session is expected gives
// null, just as an unknown handle does. The pointer holds until that record is erased; adding
// other records to the map does not move it.
RoutingVisa::Object* RoutingVisa::object(ViObject handle, Kind kind)
{
    const auto it = objects_.find(handle);
    return it != objects_.end() && it->second.kind == kind ? &it->second : nullptr;
}

// Handles count up from 1 and are not given back on close, so a stale handle finds no record
// instead of somebody else's.
ViObject RoutingVisa::add(Object o)
{
    const ViObject handle = nextHandle_++;
    objects_.emplace(handle, std::move(o));
    return handle;
}

// At most one alias can match, since the constructor refuses two with the same address. The
// pointer refers into aliases_ and is kept by sessions.
const ResourceAlias* RoutingVisa::aliasFor(const std::string& resource) const
{
    for (const ResourceAlias& alias : aliases_) {
        if (sameGpibResource(alias.name, resource))
            return &alias;
    }
    return nullptr;
}

ViStatus RoutingVisa::openDefaultRM(ViSession* rm)
{
    *rm = VI_NULL;
    Object manager;
    // The primary goes first because its failure ends the call; at that point no other backend has
    // a manager that would need closing.
    if (primary_) {
        const ViStatus status = primary_->openDefaultRM(&manager.primaryRm);
        if (failed(status))
            return status;
    }
    sockets_.openDefaultRM(&manager.socketRm);
    prologix_.openDefaultRM(&manager.prologixRm);
    vxi11_.openDefaultRM(&manager.vxi11Rm);
    *rm = add(std::move(manager));
    return VI_SUCCESS;
}

// Reads the primary's whole find list at once, so its entries can be filtered and joined with the
// aliases before anything is handed out.
std::vector<std::string> RoutingVisa::primaryMatches(const Object& rm, const std::string& expression,
                                                     ViStatus* status)
{
    *status = VI_SUCCESS;
    std::vector<std::string> found;
    if (!primary_)
        return found;
    ViFindList list = VI_NULL;
    std::uint32_t count = 0;
    std::string resource;
    const ViStatus first = primary_->findRsrc(rm.primaryRm, expression, &list, &count, &resource);
    // Finding nothing is no failure here: the status stays VI_SUCCESS and the caller goes on to
    // the aliases.
    if (first == VI_ERROR_RSRC_NFOUND)
        return found;
    if (failed(first)) {
        *status = first;
        return found;
    }
    found.push_back(resource);
    // findRsrc has already delivered the first of the count matches, so the loop starts at 1. With
    // a count of 3 it calls findNext twice. A failure on the way ends the list early and keeps
    // what was read.
    for (std::uint32_t i = 1; i < count; ++i) {
        if (failed(primary_->findNext(list, &resource)))
            break;
        found.push_back(resource);
    }
    if (list != VI_NULL)
        primary_->close(list);
    return found;
}

// Builds the complete result before returning: the primary's matches come first, then the matching
// aliases in settings order. The list belongs to the manager rm, and closing that manager removes
// it.
ViStatus RoutingVisa::findRsrc(ViSession rm, const std::string& expression, ViFindList* list, std::uint32_t* count,
                               std::string* first)
{
    *list = VI_NULL;
    *count = 0;
    first->clear();
    Object* manager = object(rm, Kind::ResourceManager);
    if (manager == nullptr)
        return VI_ERROR_INV_OBJECT;
    ViStatus status = VI_SUCCESS;
    std::vector<std::string> found = primaryMatches(*manager, expression, &status);
    if (failed(status))
        return status;
    // An alias stands in for whatever the primary bus has at its address.
    std::erase_if(found, [this](const std::string& resource) { return aliasFor(resource) != nullptr; });
    // The expression is matched against the alias name as spelled in the settings, and the name is
    // reported in that spelling too. Aliases need no search on the network, so they are listed
    // whether or not their peer answers.
    for (const ResourceAlias& alias : aliases_) {
        if (matchesResourcePattern(expression, alias.name))
            found.push_back(alias.name);
    }
    if (found.empty())
        return VI_ERROR_RSRC_NFOUND;
    *count = static_cast<std::uint32_t>(found.size());
    *first = found.front();
    *list = add({.kind = Kind::FindList, .parent = rm, .found = std::move(found), .next = 1});
    return VI_SUCCESS;
}

ViStatus RoutingVisa::findNext(ViFindList list, std::string* next)
{
    next->clear();
    Object* findList = object(list, Kind::FindList);
    if (findList == nullptr)
        return VI_ERROR_INV_OBJECT;
    // The first match went out with findRsrc, so next starts at 1. With two matches, one call
    // succeeds, and the second and later ones report VI_ERROR_RSRC_NFOUND.
    if (findList->next >= findList->found.size())
        return VI_ERROR_RSRC_NFOUND;
    *next = findList->found[findList->next++];
    return VI_SUCCESS;
}

ViStatus RoutingVisa::open(ViSession rm, const std::string& resource, std::uint32_t accessMode,
                           std::uint32_t openTimeoutMs, ViSession* vi)
{
    *vi = VI_NULL;
    Object* manager = object(rm, Kind::ResourceManager);
    if (manager == nullptr)
        return VI_ERROR_INV_OBJECT;
    Object s{.kind = Kind::Session, .parent = rm};
    // From here the target alone decides the backend, while the alias stays in the record so that
    // getAttribute can answer as the GPIB address. For example, opening GPIB0::14::INSTR with a
    // socket alias goes to sockets_ under the socket name.
    s.alias = aliasFor(resource);
    const std::string& target = s.alias != nullptr ? s.alias->target : resource;
    // This remains the answer when no branch below applies, as for a GPIB name without an alias on
    // a bench that has no primary.
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    if (parseSocketResource(target)) {
        s.backend = &sockets_;
        status = sockets_.open(manager->socketRm, target, accessMode, openTimeoutMs, &s.inner);
    } else if (parsePrologixResource(target)) {
        s.backend = &prologix_;
        status = prologix_.open(manager->prologixRm, target, accessMode, openTimeoutMs, &s.inner);
    } else if (parseVxi11Resource(target) && (s.alias != nullptr || !primary_)) {
        // A VISA library speaks VXI-11 itself: only the aliases' devices are ours.
        s.backend = &vxi11_;
        status = vxi11_.open(manager->vxi11Rm, target, accessMode, openTimeoutMs, &s.inner);
    } else if (primary_) {
        // An alias never gets this far, as the constructor made sure its target parses as one of
        // the three kinds above. So resource is the name the caller gave.
        s.backend = primary_.get();
        status = primary_->open(manager->primaryRm, resource, accessMode, openTimeoutMs, &s.inner);
    }
    if (failed(status))
        return status;
    *vi = add(std::move(s));
    // Passes on the backend's own status instead of a plain VI_SUCCESS, so a success code that
    // carries a warning is not lost.
    return status;
}

// Releases what a record holds in the backends but leaves the record itself in objects_; close and
// the destructor deal with that. A find list holds nothing there, because primaryMatches has
// already closed the primary's list.
ViStatus RoutingVisa::closeInner(Object& o)
{
    switch (o.kind) {
    case Kind::Session:
        return o.backend->close(o.inner);
    case Kind::ResourceManager:
        sockets_.close(o.socketRm);
        prologix_.close(o.prologixRm);
        vxi11_.close(o.vxi11Rm);
        return primary_ ? primary_->close(o.primaryRm) : VI_SUCCESS;
    case Kind::FindList:
        break;
    }
    return VI_SUCCESS;
}

ViStatus RoutingVisa::close(ViObject handle)
{
    const auto it = objects_.find(handle);
    if (it == objects_.end())
        return VI_ERROR_INV_OBJECT;
    // A manager's own parent is VI_NULL, so this removes its sessions and find lists but not the
    // manager. Erasing other entries of a std::map leaves the iterator valid for the steps below.
    if (it->second.kind == Kind::ResourceManager) {
        // The backends close the sessions of their own managers; only our records go here.
        std::erase_if(objects_, [handle](const auto& entry) { return entry.second.parent == handle; });
    }
    const ViStatus status = closeInner(it->second);
    objects_.erase(it);
    return status;
}

ViStatus RoutingVisa::getAttribute(ViObject handle, ViAttr attribute, ViAttrState* value)
{
    Object* s = object(handle, Kind::Session);
    if (s == nullptr)
        return VI_ERROR_INV_OBJECT;
    if (s->alias != nullptr) {
        // The constructor has parsed this name successfully, so the result can be dereferenced
        // without a check.
        const GpibResource address = *parseGpibResource(s->alias->name);
        // These three attributes would otherwise show the real transport. For an alias
        // GPIB1::14::INSTR they give VI_INTF_GPIB, 1 and 14; the rest come from the backend.
        switch (attribute) {
        case VI_ATTR_INTF_TYPE:
            *value = VI_INTF_GPIB;
            return VI_SUCCESS;
        case VI_ATTR_INTF_NUM:
            *value = static_cast<ViAttrState>(address.board);
            return VI_SUCCESS;
        case VI_ATTR_GPIB_PRIMARY_ADDR:
            *value = static_cast<ViAttrState>(address.primary);
            return VI_SUCCESS;
        default:
            break;
        }
    }
    return s->backend->getAttribute(s->inner, attribute, value);
}

ViStatus RoutingVisa::setAttribute(ViObject handle, ViAttr attribute, ViAttrState value)
{
    Object* s = object(handle, Kind::Session);
    if (s == nullptr)
        return VI_ERROR_INV_OBJECT;
    return s->backend->setAttribute(s->inner, attribute, value);
}

// A session asks its own backend and a manager asks the primary. Anything else, including a find
// list, an unknown handle or a manager without a primary, gets the text of describeStatus, so the
// call always has something to say.
ViStatus RoutingVisa::statusDesc(ViObject handle, ViStatus status, std::string* text)
{
    if (Object* s = object(handle, Kind::Session))
        return s->backend->statusDesc(s->inner, status, text);
    if (Object* manager = object(handle, Kind::ResourceManager); manager != nullptr && primary_)
        return primary_->statusDesc(manager->primaryRm, status, text);
    *text = describeStatus(status);
    return VI_SUCCESS;
}

void RoutingVisa::releaseIdleLinks()
{
    if (primary_)
        primary_->releaseIdleLinks();
    sockets_.releaseIdleLinks();
    prologix_.releaseIdleLinks();
}

ViStatus RoutingVisa::readStb(ViSession vi, std::uint16_t* statusByte)
{
    *statusByte = 0;
    Object* s = object(vi, Kind::Session);
    return s == nullptr ? VI_ERROR_INV_OBJECT : s->backend->readStb(s->inner, statusByte);
}

ViStatus RoutingVisa::clear(ViSession vi)
{
    Object* s = object(vi, Kind::Session);
    return s == nullptr ? VI_ERROR_INV_OBJECT : s->backend->clear(s->inner);
}

ViStatus RoutingVisa::printLine(ViSession vi, std::string_view command)
{
    Object* s = object(vi, Kind::Session);
    return s == nullptr ? VI_ERROR_INV_OBJECT : s->backend->printLine(s->inner, command);
}

ViStatus RoutingVisa::queryLine(ViSession vi, std::string_view command, std::string* reply, std::size_t capacity)
{
    // Cleared before the handle is checked, so a caller that overlooks the error does not read an
    // earlier reply.
    reply->clear();
    Object* s = object(vi, Kind::Session);
    return s == nullptr ? VI_ERROR_INV_OBJECT : s->backend->queryLine(s->inner, command, reply, capacity);
}

ViStatus RoutingVisa::readLine(ViSession vi, std::string* reply, std::size_t capacity)
{
    reply->clear();
    Object* s = object(vi, Kind::Session);
    return s == nullptr ? VI_ERROR_INV_OBJECT : s->backend->readLine(s->inner, reply, capacity);
}

std::string RoutingVisa::takeDiscarded(ViSession vi)
{
    Object* s = object(vi, Kind::Session);
    return s == nullptr ? std::string() : s->backend->takeDiscarded(s->inner);
}

// Takes no handle, so it is passed to every backend instead of being routed through a session
// record.
void RoutingVisa::cancelPending()
{
    sockets_.cancelPending();
    prologix_.cancelPending();
    vxi11_.cancelPending();
    if (primary_)
        primary_->cancelPending();
}

}  // namespace visa
