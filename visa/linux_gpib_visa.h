#pragma once

#include "visa/visa.h"

#include <filesystem>
#include <memory>

namespace visa {

// A GPIB board driven by linux-gpib, with no VISA library: its library ("libgpib.so.0") is loaded
// on first use, so a machine without it starts and says so at the first bus check, naming the
// library. Resources are "GPIB<board>::<address>::INSTR"; the bus search asks the board which
// addresses have a listener (ibln).
//
// Each session is a device descriptor (ibdev) that sends EOI with its last byte; a message is
// written whole with its line feed (ibwrt) and a reply read to its END (ibrd), kept as queryLine
// says; device clear is ibclr, the status byte a serial poll (ibrsp). The session's time-out goes
// to the board as the nearest of the time-outs it takes (10 µs to 1000 s), never a shorter one. The
// board's status and error codes become VISA status codes: a time-out is VI_ERROR_TMO, no listener
// VI_ERROR_NLISTENERS, a board that is no controller or not there VI_ERROR_RSRC_NFOUND, the rest
// VI_ERROR_IO.
class LinuxGpibVisa : public Visa {
public:
    explicit LinuxGpibVisa(std::filesystem::path library);
    ~LinuxGpibVisa() override;
    LinuxGpibVisa(const LinuxGpibVisa&) = delete;
    LinuxGpibVisa& operator=(const LinuxGpibVisa&) = delete;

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

    // The board's time-out code for a session time-out: the shortest it takes that is not shorter.
    static int TimeoutCode(std::uint32_t timeoutMs);

    std::size_t openObjects() const;

private:
    struct Library;
    struct Objects;
    const Library& library();
    // The VISA status of the board's last call, from its status word and error code.
    ViStatus lastStatus() const;

    std::filesystem::path path_;
    std::unique_ptr<Library> library_;
    std::unique_ptr<Objects> objects_;
};

}  // namespace visa
