// A stand-in for a vendor's VISA shared library: the functions the system backend loads, with
// just enough behaviour to check what crosses the library boundary. Controlled by the
// standin* functions, which the tests find the same way.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using ViStatus = std::int32_t;
using ViSession = std::uint32_t;

ViStatus openStatus = 0;
std::string reply = "reply\n";
std::string lastWrite;

// Formats the "%s" and "%%" conversions of a write format, the only ones the backend uses.
void formatWrite(const char* format, va_list* args)
{
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            lastWrite += va_arg(*args, const char*);
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            lastWrite += '%';
            ++p;
        } else {
            lastWrite += *p;
        }
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void standinSetOpenStatus(int status) { openStatus = status; }
__attribute__((visibility("default"))) void standinSetReply(const char* text) { reply = text; }
__attribute__((visibility("default"))) const char* standinLastWrite() { return lastWrite.c_str(); }

__attribute__((visibility("default"))) ViStatus viOpenDefaultRM(ViSession* rm)
{
    *rm = 1;
    return openStatus;
}

__attribute__((visibility("default"))) ViStatus viFindRsrc(ViSession, const char*, ViSession* list,
                                                           std::uint32_t* count, char* first)
{
    *list = 0;
    *count = 0;
    first[0] = '\0';
    return static_cast<ViStatus>(0xBFFF0011u);
}

__attribute__((visibility("default"))) ViStatus viFindNext(ViSession, char* next)
{
    next[0] = '\0';
    return static_cast<ViStatus>(0xBFFF0011u);
}

__attribute__((visibility("default"))) ViStatus viOpen(ViSession, const char*, std::uint32_t, std::uint32_t,
                                                       ViSession* vi)
{
    *vi = 2;
    return 0;
}

__attribute__((visibility("default"))) ViStatus viClose(ViSession) { return 0; }

__attribute__((visibility("default"))) ViStatus viGetAttribute(ViSession, std::uint32_t, void* value)
{
    const std::uint32_t timeout = 2000;
    std::memcpy(value, &timeout, sizeof timeout);
    return 0;
}

__attribute__((visibility("default"))) ViStatus viSetAttribute(ViSession, std::uint32_t, std::uint64_t)
{
    return 0;
}

__attribute__((visibility("default"))) ViStatus viStatusDesc(ViSession, ViStatus status, char* text)
{
    std::snprintf(text, 256, "standin status %d", status);
    return 0;
}

__attribute__((visibility("default"))) ViStatus viClear(ViSession) { return 0; }

__attribute__((visibility("default"))) ViStatus viVPrintf(ViSession, const char* format, va_list args)
{
    lastWrite.clear();
    va_list copy;
    va_copy(copy, args);
    formatWrite(format, &copy);
    va_end(copy);
    return 0;
}

__attribute__((visibility("default"))) ViStatus viVQueryf(ViSession, const char* writeFormat,
                                                          const char* readFormat, va_list args)
{
    lastWrite.clear();
    va_list copy;
    va_copy(copy, args);
    formatWrite(writeFormat, &copy);
    if (std::strcmp(readFormat, "%#t") != 0) {
        va_end(copy);
        return static_cast<ViStatus>(0xBFFF0000u);
    }
    int* count = va_arg(copy, int*);
    char* buffer = va_arg(copy, char*);
    const int kept = std::min(*count, static_cast<int>(reply.size()));
    std::memcpy(buffer, reply.data(), static_cast<std::size_t>(kept));
    *count = kept;
    va_end(copy);
    return 0;
}
}
