#pragma once

#include "platform/manual_clock.h"
#include "sim/sim_bench.h"
#include "standin_control.h"
#include "t530_sim_process.h"
#include "temp_folder.h"
#include "visa/io_trace.h"
#include "visa/visa.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace testing_support {

// Every way the programs reach their instruments: the simulated bench in the program, a
// system VISA library (the strict stand-in), raw sockets, a Prologix adapter on TCP and on a
// serial line, a VXI-11 gateway, and a linux-gpib board (its stand-in).
enum class Backend { Simulated, System, Sockets, PrologixTcp, PrologixSerial, Vxi11, LinuxGpib };

struct BackendRow {
    Backend backend;
    const char* name;
    // A serial poll reads the status byte past the message exchange (a raw socket asks "*STB?").
    bool serialPoll;
    // The bench runs in a server of its own, which can be killed.
    bool server;
};

// The bench a description file sets up, reached through one backend under the GPIB names of its
// instruments ("GPIB0::13::INSTR"), as the settings' aliases present sockets, adapters and
// gateways to the programs.
class ReachedBench {
public:
    ReachedBench(Backend backend, const std::string& benchText, bool traced = false);
    ~ReachedBench();
    ReachedBench(const ReachedBench&) = delete;
    ReachedBench& operator=(const ReachedBench&) = delete;

    visa::Visa& visa() { return *visa_; }
    visa::IoTrace& trace() { return *trace_; }
    // Lets the bench's time run on this long, as it does between a program's calls.
    void letTimePass(std::int64_t ms);
    // How many commands the bench could not take; a server's bench is stopped for it.
    std::size_t rejected();
    // The server dies, as one unplugged would.
    void killServer() { server_->kill(); }

private:
    Backend backend_;
    TempFolder folder_;
    std::optional<T530SimProcess> server_;
    std::unique_ptr<platform::ManualClock> clock_;
    std::unique_ptr<sim::SimBench> bench_;
    std::unique_ptr<StandinControl> standin_;
    std::unique_ptr<visa::IoTrace> trace_;
    std::unique_ptr<visa::Visa> visa_;
};

}  // namespace testing_support
