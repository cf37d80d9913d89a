/*
 * Decorates another Visa so that its calls leave a record in the trace. Most methods give traced
 * two closures: one forwards the call, the other formats its arguments and outputs once it has
 * returned. The inner status goes back unchanged, and an exception from the inner backend passes
 * through without a record for that call. For the message operations that fetch discarded data,
 * the fetch happens inside the first closure, which puts that data ahead of the call's own record.
 */
#include "visa/tracing_visa.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace visa {
namespace {

// Seconds and milliseconds come from one clock reading, so they cannot disagree across a second
// boundary. The fields are zero-padded to a fixed width: 47 ms past the second ends in ".047".
std::string localTimeNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[96];
    // The tm structure counts years from 1900 and months from 0, so 124 and 0 print as "2024-01".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    return text;
}

std::string hex(std::uint64_t value)
{
    char text[24];
    // The cast matches %llX on platforms where the 64-bit type is unsigned long. The longest
    // result, "0x" and 16 digits, fits the buffer; 255 gives "0xFF".
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

// The describe closure must run after the call because it reads the output parameters. It also
// runs when the call failed, so those pointers have to be valid and hold readable values either
// way.
template <typename Call, typename Describe>
ViStatus TracingVisa::traced(ViObject object, const char* name, Call&& call, Describe&& describe)
{
    // The wall-clock time is taken before the call and marks its start. The duration uses the
    // steady clock, which an adjustment of the system time does not disturb.
    TraceRecord record{localTimeNow(), object, name, {}, VI_SUCCESS, 0};
    const auto start = std::chrono::steady_clock::now();
    record.status = call();
    record.durationUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    record.data = describe();
    trace_.record(record);
    return record.status;
}

ViStatus TracingVisa::openDefaultRM(ViSession* rm)
{
    return traced(VI_NULL, "viOpenDefaultRM", [&] { return inner_->openDefaultRM(rm); },
                  [&] { return "-> " + std::to_string(*rm); });
}

ViStatus TracingVisa::findRsrc(ViSession rm, const std::string& expression, ViFindList* list, std::uint32_t* count,
                               std::string* first)
{
    // Two matches would read as the expression, then " -> 2 " and the first match's name.
    return traced(rm, "viFindRsrc", [&] { return inner_->findRsrc(rm, expression, list, count, first); },
                  [&] { return expression + " -> " + std::to_string(*count) + " " + *first; });
}

ViStatus TracingVisa::findNext(ViFindList list, std::string* next)
{
    return traced(list, "viFindNext", [&] { return inner_->findNext(list, next); }, [&] { return "-> " + *next; });
}

ViStatus TracingVisa::open(ViSession rm, const std::string& resource, std::uint32_t accessMode,
                           std::uint32_t openTimeoutMs, ViSession* vi)
{
    // Recorded under the resource manager, as the new session does not exist before the call; its
    // number appears in the data, which links it to later records.
    return traced(rm, "viOpen", [&] { return inner_->open(rm, resource, accessMode, openTimeoutMs, vi); },
                  [&] { return resource + " -> " + std::to_string(*vi); });
}

ViStatus TracingVisa::close(ViObject object)
{
    return traced(object, "viClose", [&] { return inner_->close(object); }, [] { return std::string(); });
}

ViStatus TracingVisa::getAttribute(ViObject object, ViAttr attribute, ViAttrState* value)
{
    // The attribute is written in hexadecimal and its state in decimal, so attribute 0x1A with
    // state 2000 reads "0x1A -> 2000".
    return traced(object, "viGetAttribute", [&] { return inner_->getAttribute(object, attribute, value); },
                  [&] { return hex(attribute) + " -> " + std::to_string(*value); });
}

ViStatus TracingVisa::setAttribute(ViObject object, ViAttr attribute, ViAttrState value)
{
    return traced(object, "viSetAttribute", [&] { return inner_->setAttribute(object, attribute, value); },
                  [&] { return hex(attribute) + " = " + std::to_string(value); });
}

// Not traced: the program asks for a text only to show a failure that is in the trace already.
ViStatus TracingVisa::statusDesc(ViObject object, ViStatus status, std::string* text)
{
    return inner_->statusDesc(object, status, text);
}

ViStatus TracingVisa::clear(ViSession vi)
{
    return traced(
        vi, "viClear",
        [&] {
            // The fetch must follow the call directly, before another call on the session replaces
            // what was dropped. Its time counts towards the recorded duration.
            const ViStatus status = inner_->clear(vi);
            traceDiscarded(vi);
            return status;
        },
        [] { return std::string(); });
}

ViStatus TracingVisa::readStb(ViSession vi, std::uint16_t* statusByte)
{
    return traced(
        vi, "viReadSTB",
        [&] {
            const ViStatus status = inner_->readStb(vi, statusByte);
            traceDiscarded(vi);
            return status;
        },
        [&] { return "-> " + std::to_string(*statusByte); });
}

// Taking the data empties it in the backend, so one call yields at most one such record. The
// record is no call of its own, hence the success status and zero duration.
void TracingVisa::traceDiscarded(ViSession vi)
{
    const std::string discarded = inner_->takeDiscarded(vi);
    if (!discarded.empty())
        trace_.record({localTimeNow(), vi, "discarded", discarded, VI_SUCCESS, 0});
}

ViStatus TracingVisa::printLine(ViSession vi, std::string_view command)
{
    return traced(
        vi, "viPrintf",
        [&] {
            // The status is held back until the discarded data is recorded, so a failed write is
            // traced with it too.
            const ViStatus status = inner_->printLine(vi, command);
            traceDiscarded(vi);
            return status;
        },
        [&] { return std::string(command) + "\n"; });
}

ViStatus TracingVisa::queryLine(ViSession vi, std::string_view command, std::string* reply, std::size_t capacity)
{
    return traced(
        vi, "viQueryf",
        [&] {
            const ViStatus status = inner_->queryLine(vi, command, reply, capacity);
            traceDiscarded(vi);
            // The command and its reply share one record: "*STB?" answered by 16 reads "*STB?", a
            // line feed, then " -> 16".
            return status;
        },
        [&] { return std::string(command) + "\n -> " + *reply; });
}

ViStatus TracingVisa::readLine(ViSession vi, std::string* reply, std::size_t capacity)
{
    // A query split into printLine and readLine leaves two records, each with its own status and
    // duration.
    return traced(vi, "viScanf", [&] { return inner_->readLine(vi, reply, capacity); },
                  [&] { return "-> " + *reply; });
}

}  // namespace visa
