#pragma once

#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// The controls of the stand-in VISA library (tests/visa/standin_visa_library.cpp), found in the
// library the system backend loads. Building one resets the stand-in: no devices, no sessions.
class StandinControl {
public:
    StandinControl() : library_(kPath)
    {
        call<void (*)()>("standinReset")();
        releaseReads();
    }

    static constexpr const char* kPath = STANDIN_VISA_LIBRARY;

    void addDevice(const std::string& resource) { call<void (*)(const char*)>("standinAddDevice")(resource.c_str()); }
    void setReply(const std::string& resource, const std::string& query, const std::string& reply)
    {
        call<void (*)(const char*, const char*, const char*)>("standinSetReply")(resource.c_str(), query.c_str(),
                                                                                 reply.c_str());
    }
    void setWriteError(const std::string& resource, int status)
    {
        call<void (*)(const char*, int)>("standinSetWriteError")(resource.c_str(), status);
    }
    // The messages the device received whole, each followed by a line feed.
    std::string received(const std::string& resource)
    {
        return call<const char* (*)(const char*)>("standinReceived")(resource.c_str());
    }
    // Every read waits `ms` before it reads (a reply the instrument still works on), until
    // releaseReads, which any thread may call.
    void holdReads(int ms) { call<void (*)(int)>("standinHoldReads")(ms); }
    void releaseReads() { call<void (*)()>("standinReleaseReads")(); }
    void setOpenStatus(int status) { call<void (*)(int)>("standinSetOpenStatus")(status); }
    void keepReplyRest(bool keep) { call<void (*)(int)>("standinKeepReplyRest")(keep ? 1 : 0); }
    void failFindNext(int status) { call<void (*)(int)>("standinFailFindNext")(status); }
    void runAwayFindNext() { call<void (*)(int)>("standinRunAwayFindNext")(1); }
    int findNextCalls() { return call<int (*)()>("standinFindNextCalls")(); }
    int droppedAtClose() { return call<int (*)()>("standinDroppedAtClose")(); }
    int openObjects() { return call<int (*)()>("standinOpenObjects")(); }
    // The devices become the instruments of the bench in that file, on a clock `speed` times as
    // fast as real time.
    void useBench(const std::string& benchFile, double speed = 1.0)
    {
        call<void (*)(const char*, double)>("standinUseBench")(benchFile.c_str(), speed);
    }
    // How many commands that bench could not take.
    int benchRejected() { return call<int (*)()>("standinBenchRejected")(); }

private:
    template <typename Fn>
    Fn call(const char* name)
    {
        return reinterpret_cast<Fn>(library_.symbol(name));
    }

    platform::SharedLibrary library_;
};

// Names the cases of a test run with the rest of a cut reply kept and with it dropped.
inline std::string ReplyRestName(const testing::TestParamInfo<bool>& row)
{
    return row.param ? "Kept" : "Dropped";
}

}  // namespace testing_support
