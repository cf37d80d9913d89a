#pragma once

#include "visa/visa.h"

#include <string>
#include <string_view>

namespace instrument {

// A VISA object (resource manager, session or find list) that is closed when it goes out of
// scope, so no path through Check, cmd or Query, the program's end included, leaves one open.
class VisaSession {
public:
    explicit VisaSession(visa::Visa& visa) : visa_(visa) {}
    ~VisaSession() { close(); }
    VisaSession(const VisaSession&) = delete;
    VisaSession& operator=(const VisaSession&) = delete;

    visa::ViSession* out() { return &handle_; }
    visa::ViSession get() const { return handle_; }
    void close()
    {
        if (handle_ != visa::VI_NULL)
            visa_.close(handle_);
        handle_ = visa::VI_NULL;
    }

    // Writes a command and a line feed, the command exactly as given.
    visa::ViStatus writeLine(std::string_view command) { return visa_.printLine(handle_, command); }

    // Queries a command and a line feed into a reply of at most `capacity` - 1 characters.
    visa::ViStatus queryLine(std::string_view command, std::string* reply, std::size_t capacity)
    {
        return visa_.queryLine(handle_, command, reply, capacity);
    }
    visa::ViStatus readLine(std::string* reply, std::size_t capacity) { return visa_.readLine(handle_, reply, capacity); }

private:
    visa::Visa& visa_;
    visa::ViSession handle_ = visa::VI_NULL;
};

}  // namespace instrument
