#pragma once

#include "sim/sim_bench.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The whole bench behind one emulated VXI-11 LAN/GPIB gateway: a link to "gpib0,<address>" is a
// link to the instrument at that address ("inst0" to the first instrument of the bus), a
// device_write its message, a device_read waits for its reply up to the call's io_timeout (and
// then answers with the I/O time-out error), device_clear clears it. Its core channel listens on
// a TCP port of its own; it does not register with a portmapper, so clients are given the port.
class Vxi11Gateway {
public:
    Vxi11Gateway(SimBench& bench, double speed);
    ~Vxi11Gateway();
    Vxi11Gateway(const Vxi11Gateway&) = delete;
    Vxi11Gateway& operator=(const Vxi11Gateway&) = delete;

    // Serves the core channel on the listening socket until one of `stopFds` becomes readable.
    void serve(int listener, const std::vector<int>& stopFds);
};

}  // namespace sim
