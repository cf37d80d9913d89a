#pragma once

#include "visa/stream_sessions.h"
#include "visa/visa.h"

#include <map>
#include <string>

namespace visa {

// A link to a VXI-11 device: its RPC client (one TCP connection) and the device's link id.
struct Vxi11Link;

// Instruments on the LAN or behind a LAN/GPIB gateway that speak VXI-11, with no VISA library:
// resources "TCPIP<n>::<host>[::<device>]::INSTR", the device "inst0" (when left out) for a LAN
// instrument, "gpib0,<address>" behind a gateway. The core channel runs over ONC RPC (libtirpc);
// its port comes from the host's portmapper, or from the settings for a host without one (usePort).
// Each session is a link of its own (create_link, destroy_link at its close); a message is one
// device_write ended with END (sent again from where the device stopped taking it), a reply
// device_reads up to END, device clear is device_clear, the status byte device_readstb. Each call
// is bounded as a whole by the session's time-out, and cancelPending cuts it off; the device's
// own time-out is VI_ERROR_TMO, a connection that breaks VI_ERROR_CONN_LOST, the device's other
// errors the VISA status that means the same.
class Vxi11Visa : public StreamVisa<Vxi11Link> {
public:
    // `portmapperPort`: where hosts' portmappers listen (the standard's 111 but in tests).
    explicit Vxi11Visa(std::uint16_t portmapperPort = kStandardPortmapperPort);
    ~Vxi11Visa() override;
    Vxi11Visa(const Vxi11Visa&) = delete;
    Vxi11Visa& operator=(const Vxi11Visa&) = delete;

    ViStatus open(ViSession rm, const std::string& resource, std::uint32_t accessMode, std::uint32_t openTimeoutMs,
                  ViSession* vi) override;
    ViStatus clear(ViSession vi) override;
    ViStatus readStb(ViSession vi, std::uint16_t* statusByte) override;
    ViStatus printLine(ViSession vi, std::string_view command) override;
    ViStatus readLine(ViSession vi, std::string* reply, std::size_t capacity) override;

    // Links to `resource`'s host go to `port` rather than where its portmapper says.
    void usePort(const std::string& resource, std::uint16_t port);

    static constexpr std::uint16_t kStandardPortmapperPort = 111;

private:
    std::uint16_t portmapperPort_;
    std::map<std::string, std::uint16_t> ports_; // by host
};

} // namespace visa
