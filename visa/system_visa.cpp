#include "visa/system_visa.h"

#include "visa/backend_library.h"


#include <algorithm>
#include <cstdarg>
#include <vector>

namespace visa {
namespace {

// The calling convention of the library's exported functions.
#ifdef _WIN32
#define VISA_CALL __stdcall
#else
#define VISA_CALL
#endif

extern "C" {
using FnOpenDefaultRM = ViStatus(VISA_CALL*)(ViSession*);
using FnFindRsrc = ViStatus(VISA_CALL*)(ViSession, const char*, ViFindList*, std::uint32_t*, char*);
using FnFindNext = ViStatus(VISA_CALL*)(ViFindList, char*);
using FnOpen = ViStatus(VISA_CALL*)(ViSession, const char*, std::uint32_t, std::uint32_t, ViSession*);
using FnClose = ViStatus(VISA_CALL*)(ViObject);
using FnGetAttribute = ViStatus(VISA_CALL*)(ViObject, ViAttr, void*);
using FnSetAttribute = ViStatus(VISA_CALL*)(ViObject, ViAttr, ViAttrState);
using FnStatusDesc = ViStatus(VISA_CALL*)(ViObject, ViStatus, char*);
using FnClear = ViStatus(VISA_CALL*)(ViSession);
using FnReadStb = ViStatus(VISA_CALL*)(ViSession, std::uint16_t*);
using FnFlush = ViStatus(VISA_CALL*)(ViSession, std::uint16_t);
// viVPrintf and viVScanf
using FnVFormatted = ViStatus(VISA_CALL*)(ViSession, const char*, va_list);
using FnVQueryf = ViStatus(VISA_CALL*)(ViSession, const char*, const char*, va_list);
}

// The command goes in as the argument of this format, so a "%" in it is sent as it is; the line
// feed in the format is the standard's flush point, so the message leaves the write buffer (and
// ends with END) within the call that writes it.
constexpr const char* kLineFormat = "%s\n";

// The v-functions take a va_list; these variadic shims build one from ordinary arguments.
ViStatus callVFormatted(FnVFormatted fn, ViSession vi, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const ViStatus status = fn(vi, format, args);
    va_end(args);
    return status;
}

ViStatus callVQueryf(FnVQueryf fn, ViSession vi, const char* writeFormat, const char* readFormat, ...)
{
    va_list args;
    va_start(args, readFormat);
    const ViStatus status = fn(vi, writeFormat, readFormat, args);
    va_end(args);
    return status;
}

std::string fromBuffer(const std::vector<char>& buffer)
{
    return std::string(buffer.data());
}

}  // namespace

struct SystemVisa::Library {
    explicit Library(const std::filesystem::path& path) : file(path) {}

    BackendLibrary file;
    FnOpenDefaultRM openDefaultRM = nullptr;
    FnFindRsrc findRsrc = nullptr;
    FnFindNext findNext = nullptr;
    FnOpen open = nullptr;
    FnClose close = nullptr;
    FnGetAttribute getAttribute = nullptr;
    FnSetAttribute setAttribute = nullptr;
    FnStatusDesc statusDesc = nullptr;
    FnClear clear = nullptr;
    FnReadStb readStb = nullptr;
    FnFlush flush = nullptr;
    FnVFormatted vPrintf = nullptr;
    FnVQueryf vQueryf = nullptr;
    FnVFormatted vScanf = nullptr;

};

SystemVisa::SystemVisa(std::filesystem::path library) : path_(std::move(library)) {}

SystemVisa::~SystemVisa() = default;

const SystemVisa::Library& SystemVisa::library()
{
    if (library_)
        return *library_;
    auto lib = std::make_unique<Library>(path_);
    lib->file.resolve(lib->openDefaultRM, "viOpenDefaultRM");
    lib->file.resolve(lib->findRsrc, "viFindRsrc");
    lib->file.resolve(lib->findNext, "viFindNext");
    lib->file.resolve(lib->open, "viOpen");
    lib->file.resolve(lib->close, "viClose");
    lib->file.resolve(lib->getAttribute, "viGetAttribute");
    lib->file.resolve(lib->setAttribute, "viSetAttribute");
    lib->file.resolve(lib->statusDesc, "viStatusDesc");
    lib->file.resolve(lib->clear, "viClear");
    lib->file.resolve(lib->readStb, "viReadSTB");
    lib->file.resolve(lib->flush, "viFlush");
    lib->file.resolve(lib->vPrintf, "viVPrintf");
    lib->file.resolve(lib->vQueryf, "viVQueryf");
    lib->file.resolve(lib->vScanf, "viVScanf");
    library_ = std::move(lib);
    return *library_;
}

ViStatus SystemVisa::openDefaultRM(ViSession* rm)
{
    return library().openDefaultRM(rm);
}

ViStatus SystemVisa::findRsrc(ViSession rm, const std::string& expression, ViFindList* list,
                              std::uint32_t* count, std::string* first)
{
    std::vector<char> buffer(VI_FIND_BUFLEN + 1, '\0');
    const ViStatus status = library().findRsrc(rm, expression.c_str(), list, count, buffer.data());
    *first = fromBuffer(buffer);
    return status;
}

ViStatus SystemVisa::findNext(ViFindList list, std::string* next)
{
    std::vector<char> buffer(VI_FIND_BUFLEN + 1, '\0');
    const ViStatus status = library().findNext(list, buffer.data());
    *next = fromBuffer(buffer);
    return status;
}

ViStatus SystemVisa::open(ViSession rm, const std::string& resource, std::uint32_t accessMode,
                          std::uint32_t openTimeoutMs, ViSession* vi)
{
    return library().open(rm, resource.c_str(), accessMode, openTimeoutMs, vi);
}

ViStatus SystemVisa::close(ViObject object)
{
    return library().close(object);
}

ViStatus SystemVisa::getAttribute(ViObject object, ViAttr attribute, ViAttrState* value)
{
    // Attributes are at most 64 bits wide; a narrower one fills the low bytes of the zeroed value.
    ViAttrState state = 0;
    const ViStatus status = library().getAttribute(object, attribute, &state);
    *value = state;
    return status;
}

ViStatus SystemVisa::setAttribute(ViObject object, ViAttr attribute, ViAttrState value)
{
    return library().setAttribute(object, attribute, value);
}

ViStatus SystemVisa::statusDesc(ViObject object, ViStatus status, std::string* text)
{
    std::vector<char> buffer(kStatusDescLength + 1, '\0');
    const ViStatus result = library().statusDesc(object, status, buffer.data());
    *text = fromBuffer(buffer);
    return result;
}

ViStatus SystemVisa::clear(ViSession vi)
{
    return library().clear(vi);
}

ViStatus SystemVisa::readStb(ViSession vi, std::uint16_t* statusByte)
{
    return library().readStb(vi, statusByte);
}

ViStatus SystemVisa::printLine(ViSession vi, std::string_view command)
{
    const std::string text(command);
    return callVFormatted(library().vPrintf, vi, kLineFormat, text.c_str());
}

ViStatus SystemVisa::queryLine(ViSession vi, std::string_view command, std::string* reply, std::size_t capacity)
{
    const Library& lib = library();
    const std::string text(command);
    return readReply(vi, reply, capacity, [&lib, vi, &text](int* count, char* buffer) {
        return callVQueryf(lib.vQueryf, vi, kLineFormat, "%#t", text.c_str(), count, buffer);
    });
}

ViStatus SystemVisa::readLine(ViSession vi, std::string* reply, std::size_t capacity)
{
    const Library& lib = library();
    return readReply(vi, reply, capacity,
                     [&lib, vi](int* count, char* buffer) { return callVFormatted(lib.vScanf, vi, "%#t", count, buffer); });
}

ViStatus SystemVisa::readReply(ViSession vi, std::string* reply, std::size_t capacity,
                               const std::function<ViStatus(int*, char*)>& read)
{
    const Library& lib = library();
    std::vector<char> buffer(capacity + 1, '\0');
    // "%#t" reads up to the reply's END but stores at most the given count.
    const int room = static_cast<int>(capacity > 0 ? capacity - 1 : 0);
    int count = room;
    const ViStatus status = read(&count, buffer.data());
    // A failed read leaves the count as it was given, so it says nothing about the buffer.
    const std::size_t kept =
        failed(status) || count < 0 ? 0 : std::min(static_cast<std::size_t>(count), static_cast<std::size_t>(room));
    // A full buffer may mean the reply went on. Libraries differ in what they do with the rest:
    // some leave it in the session's read buffer, where the next read would take it as its
    // reply, others drop it up to the END. Flushing the read buffer ends both the same way: the
    // rest is read off the device up to its END and dropped (no bus traffic when nothing is left).
    if (kept == static_cast<std::size_t>(room) && room > 0)
        lib.flush(vi, VI_READ_BUF);
    *reply = std::string(buffer.data(), kept);
    return status;
}

}  // namespace visa
