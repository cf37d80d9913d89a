#pragma once

#include "sim/sim_bench.h"
#include "visa/visa.h"

#include <map>
#include <memory>

namespace sim {

// The VISA backend of the simulated bench: sessions, find lists and attributes as a VISA library
// keeps them, with every transaction passed to the bench.
class SimVisa : public visa::Visa {
public:
    explicit SimVisa(SimBench& bench) : bench_(bench) {}
    // Owns the bench, as when the settings file chooses the simulated backend.
    explicit SimVisa(std::unique_ptr<SimBench> bench) : owned_(std::move(bench)), bench_(*owned_) {}

    visa::ViStatus openDefaultRM(visa::ViSession* rm) override;
    visa::ViStatus findRsrc(visa::ViSession rm, const std::string& expression, visa::ViFindList* list,
                            std::uint32_t* count, std::string* first) override;
    visa::ViStatus findNext(visa::ViFindList list, std::string* next) override;
    visa::ViStatus open(visa::ViSession rm, const std::string& resource, std::uint32_t accessMode,
                        std::uint32_t openTimeoutMs, visa::ViSession* vi) override;
    visa::ViStatus close(visa::ViObject object) override;
    visa::ViStatus getAttribute(visa::ViObject object, visa::ViAttr attribute,
                                visa::ViAttrState* value) override;
    visa::ViStatus setAttribute(visa::ViObject object, visa::ViAttr attribute,
                                visa::ViAttrState value) override;
    visa::ViStatus statusDesc(visa::ViObject object, visa::ViStatus status, std::string* text) override;
    visa::ViStatus clear(visa::ViSession vi) override;
    visa::ViStatus readStb(visa::ViSession vi, std::uint16_t* statusByte) override;
    visa::ViStatus printLine(visa::ViSession vi, std::string_view command) override;
    visa::ViStatus queryLine(visa::ViSession vi, std::string_view command, std::string* reply,
                             std::size_t capacity) override;
    visa::ViStatus readLine(visa::ViSession vi, std::string* reply, std::size_t capacity) override;
    void cancelPending() override { bench_.cancelPending(); }

    // Sessions, find lists and resource managers not yet closed: a leak check for the tests.
    std::size_t openObjects() const { return objects_.size(); }

    SimBench& bench() { return bench_; }

private:
    enum class Kind { ResourceManager, Instrument, FindList };
    struct Object {
        Kind kind;
        visa::ViSession parent = visa::VI_NULL;  // the resource manager that owns it
        std::string resource{};
        std::uint32_t timeoutMs = visa::kDefaultTimeoutMs;
        std::vector<std::string> found{};
        std::size_t next = 0;
    };

    Object* object(visa::ViObject handle, Kind kind);
    visa::ViSession create(Object object);

    std::unique_ptr<SimBench> owned_;
    SimBench& bench_;
    std::map<visa::ViObject, Object> objects_;
    visa::ViObject nextHandle_ = 1;
};

}  // namespace sim
