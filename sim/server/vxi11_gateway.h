#pragma once

#include "sim/sim_bench.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The whole bench behind one emulated VXI-11 LAN/GPIB gateway: a link to "gpib0,<address>" is a
// link to the instrument at that address ("inst0" to the first instrument of the bus), a
// device_write its message, a device_read waits for its reply up to the call's io_timeout (and then
// answers with the I/O time-out error), device_clear clears it, device_readstb polls it. Its core
// channel listens on a TCP port of its own: clients are given the port, or ask the gateway's own
// portmapper.
class Vxi11Gateway {
public:
    Vxi11Gateway(SimBench& bench, double speed);
    ~Vxi11Gateway();
    Vxi11Gateway(const Vxi11Gateway&) = delete;
    Vxi11Gateway& operator=(const Vxi11Gateway&) = delete;

    // Serves the core channel on the listening socket until one of `stopFds` becomes readable;
    // with a second listener (port 111), also a portmapper that tells clients the core channel's
    // port, `corePort`, for those that find it only that way (PyVISA's pyvisa-py).
    void serve(int listener, int portmapperListener, std::uint16_t corePort, const std::vector<int>& stopFds);
};

}  // namespace sim
