#pragma once

#include "visa/visa.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace visa {

// Talks to the machine's VISA shared library, loaded on first use so that the program links and
// starts without it; a missing or unloadable library surfaces as LibraryError from the first call.
class SystemVisa : public Visa {
public:
    explicit SystemVisa(std::filesystem::path library);
    ~SystemVisa() override;

    ViStatus openDefaultRM(ViSession* rm) override;
    ViStatus findRsrc(ViSession rm, const std::string& expression, ViFindList* list,
                      std::uint32_t* count, std::string* first) override;
    ViStatus findNext(ViFindList list, std::string* next) override;
    ViStatus open(ViSession rm, const std::string& resource, std::uint32_t accessMode,
                  std::uint32_t openTimeoutMs, ViSession* vi) override;
    ViStatus close(ViObject object) override;
    ViStatus getAttribute(ViObject object, ViAttr attribute, ViAttrState* value) override;
    ViStatus setAttribute(ViObject object, ViAttr attribute, ViAttrState value) override;
    ViStatus statusDesc(ViObject object, ViStatus status, std::string* text) override;
    ViStatus clear(ViSession vi) override;
    ViStatus readStb(ViSession vi, std::uint16_t* statusByte) override;
    ViStatus printLine(ViSession vi, std::string_view command) override;
    ViStatus queryLine(ViSession vi, std::string_view command, std::string* reply,
                       std::size_t capacity) override;
    ViStatus readLine(ViSession vi, std::string* reply, std::size_t capacity) override;

private:
    struct Library;
    const Library& library();
    // A "%#t" read through `read` (given the count and the buffer), its reply kept as queryLine says.
    ViStatus readReply(ViSession vi, std::string* reply, std::size_t capacity,
                       const std::function<ViStatus(int*, char*)>& read);

    std::filesystem::path path_;
    std::unique_ptr<Library> library_;
};

}  // namespace visa
