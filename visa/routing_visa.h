#pragma once

#include "visa/prologix_visa.h"
#include "visa/socket_visa.h"
#include "visa/vxi11_visa.h"
#include "visa/visa.h"

#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

namespace visa {

// A GPIB resource name that stands for a socket resource, an instrument behind a Prologix
// adapter or a VXI-11 device, from the settings file.
struct ResourceAlias {
    std::string name;    // "GPIB0::14::INSTR"
    std::string target;  // "TCPIP0::gateway.lab.example::5025::SOCKET", "PRLGX-TCPIP::gpib.lab::14::INSTR"
    // The peer greets each new connection within this long (a gateway that first connects
    // upstream): a new connection waits for the greeting and drops it. 0: it does not greet late.
    std::uint32_t greetingMs = 0;
    // A VXI-11 target's core channel is at this port (its host has no portmapper); 0: none given.
    std::uint16_t port = 0;
};

// An alias the router cannot take, with its place in the list given.
class AliasError : public std::invalid_argument {
public:
    AliasError(const std::string& text, std::size_t index) : std::invalid_argument(text), index_(index) {}
    std::size_t index() const { return index_; }

private:
    std::size_t index_;
};

// The backend the programs talk to when instruments are reached over sockets or Prologix
// adapters: socket resources go to the socket backend, Prologix resources to the Prologix
// backend, everything else to the primary backend (the system library or the
// simulated bench; none when the bench has no VISA library). An alias is found by the bus
// search, opened and answered exactly as a GPIB instrument at that address would be, so the
// programs above need no change. Hosts and ports come only from the settings, never from what an
// instrument replies.
class RoutingVisa : public Visa {
public:
    // Throws AliasError for an alias whose name is no GPIB resource, whose target is
    // no socket resource, or whose name is given twice.
    RoutingVisa(std::unique_ptr<Visa> primary, std::vector<ResourceAlias> aliases);
    ~RoutingVisa() override;
    RoutingVisa(const RoutingVisa&) = delete;
    RoutingVisa& operator=(const RoutingVisa&) = delete;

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
    std::string takeDiscarded(ViSession vi) override;
    void releaseIdleLinks() override;
    void cancelPending() override;

    std::size_t openObjects() const { return objects_.size(); }

private:
    enum class Kind { ResourceManager, Session, FindList };
    struct Object {
        Kind kind = Kind::ResourceManager;
        ViSession parent = VI_NULL;
        // A resource manager: its own in each backend.
        ViSession primaryRm = VI_NULL;
        ViSession socketRm = VI_NULL;
        ViSession prologixRm = VI_NULL;
        ViSession vxi11Rm = VI_NULL;
        // A session: where it lives, and the alias it was opened by, if any.
        Visa* backend = nullptr;
        ViSession inner = VI_NULL;
        const ResourceAlias* alias = nullptr;
        // A find list.
        std::vector<std::string> found{};
        std::size_t next = 0;
    };

    Object* object(ViObject handle, Kind kind);
    ViObject add(Object object);
    const ResourceAlias* aliasFor(const std::string& resource) const;
    ViStatus closeInner(Object& object);
    // The primary backend's matches, taken whole; its failure other than "none found" in `status`.
    std::vector<std::string> primaryMatches(const Object& rm, const std::string& expression, ViStatus* status);

    std::unique_ptr<Visa> primary_;
    SocketVisa sockets_;
    PrologixVisa prologix_;
    Vxi11Visa vxi11_;
    std::vector<ResourceAlias> aliases_;
    std::map<ViObject, Object> objects_;
    ViObject nextHandle_ = 1;
};

}  // namespace visa
