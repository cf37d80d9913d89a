#pragma once

#include "visa/status.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace visa {

// The VISA library could not be used at all. `libraryMissing` tells a missing library from one
// that is there but broken (a function absent, the file unloadable).
class LibraryError : public std::runtime_error {
public:
    LibraryError(const std::string& text, bool libraryMissing)
        : std::runtime_error(text), libraryMissing_(libraryMissing)
    {
    }
    bool libraryMissing() const { return libraryMissing_; }

private:
    bool libraryMissing_;
};

// The operations of the VISA standard that the programs use. One backend talks to the system's
// VISA library, another to the built-in simulated bench; the settings file picks one.
// Any call may throw LibraryError when the backend cannot reach its library.
class Visa {
public:
    virtual ~Visa() = default;

    virtual ViStatus openDefaultRM(ViSession* rm) = 0;
    // The first match goes to `first`; `count` is the number of matches.
    virtual ViStatus findRsrc(ViSession rm, const std::string& expression, ViFindList* list,
                              std::uint32_t* count, std::string* first) = 0;
    virtual ViStatus findNext(ViFindList list, std::string* next) = 0;
    virtual ViStatus open(ViSession rm, const std::string& resource, std::uint32_t accessMode,
                          std::uint32_t openTimeoutMs, ViSession* vi) = 0;
    virtual ViStatus close(ViObject object) = 0;
    virtual ViStatus getAttribute(ViObject object, ViAttr attribute, ViAttrState* value) = 0;
    virtual ViStatus setAttribute(ViObject object, ViAttr attribute, ViAttrState value) = 0;
    virtual ViStatus statusDesc(ViObject object, ViStatus status, std::string* text) = 0;
    virtual ViStatus clear(ViSession vi) = 0;

    // Formatted write of `text` exactly as given: the text is passed as an argument of the
    // format, never as the format, so a "%" in a command reaches the instrument unchanged.
    virtual ViStatus printf(ViSession vi, std::string_view text) = 0;

    // Formatted query: writes `text` as printf does, then reads one reply up to its end. At most
    // `capacity` - 1 characters are kept (the rest of a longer reply is read and dropped), so a
    // reply never overruns the caller's buffer.
    virtual ViStatus queryf(ViSession vi, std::string_view text, std::string* reply,
                            std::size_t capacity) = 0;
};

}  // namespace visa
