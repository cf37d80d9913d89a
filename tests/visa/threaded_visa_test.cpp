#include "fake_peer.h"
#include "platform/manual_clock.h"
#include "platform/program_end.h"
#include "recording_wait_display.h"
#include "visa/socket_visa.h"
#include "visa/threaded_visa.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace visa;

// A backend that logs its calls and the threads they ran on, and whose queries can be held as an
// instrument holds a reply it is still working on.
class HoldingBackend : public Visa {
public:
    ViStatus openDefaultRM(ViSession* rm) override
    {
        note("openDefaultRM");
        *rm = 1;
        return VI_SUCCESS;
    }
    ViStatus findRsrc(ViSession, const std::string& expression, ViFindList* list, std::uint32_t* count,
                      std::string* first) override
    {
        note("findRsrc " + expression);
        *list = 7;
        *count = 2;
        *first = "GPIB0::14::INSTR";
        return VI_SUCCESS;
    }
    ViStatus findNext(ViFindList, std::string* next) override
    {
        *next = "GPIB0::13::INSTR";
        return VI_SUCCESS;
    }
    ViStatus open(ViSession, const std::string& resource, std::uint32_t, std::uint32_t, ViSession* vi) override
    {
        if (resource == "no library")
            throw LibraryError("the library went away", false);
        note("open " + resource);
        *vi = 2;
        return VI_SUCCESS;
    }
    ViStatus close(ViObject) override
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return !held_; });
        log_.push_back("close");
        return VI_SUCCESS;
    }
    ViStatus getAttribute(ViObject, ViAttr, ViAttrState* value) override
    {
        *value = 2000;
        return VI_SUCCESS;
    }
    ViStatus setAttribute(ViObject, ViAttr, ViAttrState) override { return VI_SUCCESS; }
    ViStatus statusDesc(ViObject, ViStatus, std::string* text) override
    {
        *text = "described";
        return VI_SUCCESS;
    }
    ViStatus clear(ViSession) override { return VI_SUCCESS; }
    ViStatus readStb(ViSession, std::uint16_t*) override { return VI_SUCCESS; }
    ViStatus printLine(ViSession, std::string_view command) override
    {
        note("write " + std::string(command));
        return VI_SUCCESS;
    }
    ViStatus queryLine(ViSession, std::string_view command, std::string* reply, std::size_t) override
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return !held_; });
        log_.push_back("query " + std::string(command));
        threads_.insert(std::this_thread::get_id());
        *reply = "reply to " + std::string(command) + "\n";
        return VI_SUCCESS;
    }
    ViStatus readLine(ViSession, std::string* reply, std::size_t) override
    {
        *reply = "late\n";
        return VI_ERROR_TMO;
    }

    void hold()
    {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    // Notifies under the lock: once the held call can go on, the backend may be gone.
    void release()
    {
        const std::lock_guard lock(mutex_);
        held_ = false;
        released_.notify_all();
    }
    std::vector<std::string> log()
    {
        const std::lock_guard lock(mutex_);
        return log_;
    }
    std::set<std::thread::id> threads()
    {
        const std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    void note(std::string call)
    {
        const std::lock_guard lock(mutex_);
        log_.push_back(std::move(call));
        threads_.insert(std::this_thread::get_id());
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::vector<std::string> log_;
    std::set<std::thread::id> threads_;
};

// The test clock, also telling how each pump during a call was asked for.
struct CallPumpClock : platform::ManualClock {
    void pumpDuringCall(bool madeWhileEnding) override
    {
        endingPumps += madeWhileEnding ? 1 : 0;
        if (hook)
            hook(++callPumps);
        ManualClock::pumpDuringCall(madeWhileEnding);
    }
    int callPumps = 0;
    int endingPumps = 0;
    std::function<void(int)> hook;
};

struct Threaded {
    Threaded()
    {
        auto owned = std::make_unique<HoldingBackend>();
        backend = owned.get();
        visa = std::make_unique<ThreadedVisa>(std::move(owned), clock);
    }
    // A test that fails while its instrument holds a reply must not hang at the end.
    ~Threaded()
    {
        if (visa)
            backend->release();
    }

    CallPumpClock clock;
    HoldingBackend* backend;
    std::unique_ptr<ThreadedVisa> visa;
};

TEST(ThreadedVisa, CallsRunInOrderOnOneThreadOfTheirOwnAndHandBackTheirResults)
{
    Threaded t;
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    ViFindList list = VI_NULL;
    std::uint32_t count = 0;
    std::string first;
    std::string next;
    std::string reply;
    std::string text;
    ViAttrState timeout = 0;
    EXPECT_EQ(t.visa->openDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(t.visa->findRsrc(rm, "GPIB?*INSTR", &list, &count, &first), VI_SUCCESS);
    EXPECT_EQ(t.visa->findNext(list, &next), VI_SUCCESS);
    EXPECT_EQ(t.visa->open(rm, "GPIB0::14::INSTR", 0, 0, &vi), VI_SUCCESS);
    EXPECT_EQ(t.visa->getAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(t.visa->printLine(vi, "*cls"), VI_SUCCESS);
    EXPECT_EQ(t.visa->queryLine(vi, "*idn?", &reply, 256), VI_SUCCESS);
    EXPECT_EQ(t.visa->readLine(vi, &text, 256), VI_ERROR_TMO);
    EXPECT_EQ(text, "late\n");
    EXPECT_EQ(t.visa->statusDesc(vi, VI_ERROR_TMO, &text), VI_SUCCESS);

    EXPECT_EQ(std::tie(rm, list, count, first, next, vi, timeout),
              std::make_tuple(ViSession{1}, ViFindList{7}, std::uint32_t{2}, std::string("GPIB0::14::INSTR"),
                              std::string("GPIB0::13::INSTR"), ViSession{2}, ViAttrState{2000}));
    EXPECT_EQ(reply, "reply to *idn?\n");
    EXPECT_EQ(text, "described");
    EXPECT_EQ(t.backend->log(), (std::vector<std::string>{"openDefaultRM", "findRsrc GPIB?*INSTR",
                                                          "open GPIB0::14::INSTR", "write *cls", "query *idn?"}));
    const std::set<std::thread::id> threads = t.backend->threads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());

    // A library that fails on the I/O thread fails the call as it would have on this one.
    EXPECT_THROW(t.visa->open(rm, "no library", 0, 0, &vi), LibraryError);
}

TEST(ThreadedVisa, WhileAnInstrumentTakesItsTimeTheWindowsEventsRun)
{
    Threaded t;
    t.backend->hold();
    t.clock.onPump([&t] {
        if (t.clock.pumps() == 5)
            t.backend->release();
    });
    std::string reply;
    EXPECT_EQ(t.visa->queryLine(2, "meas?", &reply, 256), VI_SUCCESS);
    EXPECT_EQ(reply, "reply to meas?\n");
    EXPECT_GE(t.clock.pumps(), 5);
}

// Quit while the instrument holds its reply ends the wait at once; the call ends on the I/O
// thread into storage of its own, and the clean-up made after the Quit still reaches the
// instrument, after it and without ending itself.
TEST(ThreadedVisa, QuitDuringABlockedCallLeavesItAndTheCleanUpStillRuns)
{
    Threaded t;
    t.backend->hold();
    t.clock.onPump([&t] {
        if (t.clock.pumps() == 3)
            t.clock.requestEnd(0);
    });
    {
        std::string reply = "untouched";
        EXPECT_THROW(t.visa->queryLine(2, "meas?", &reply, 256), platform::ProgramEnd);
        EXPECT_EQ(reply, "untouched");
    }
    EXPECT_EQ(t.clock.pumps(), 3);
    std::thread instrument([&t] { t.backend->release(); });
    EXPECT_EQ(t.visa->printLine(2, "corrections on"), VI_SUCCESS);
    instrument.join();
    EXPECT_EQ(t.backend->log(), (std::vector<std::string>{"query meas?", "write corrections on"}));
    EXPECT_EQ(t.clock.pumps(), 3);
}

// The program ends while a left call still waits for its instrument: the end waits for it,
// bounded by its time-out, and nothing it writes outlives its storage.
TEST(ThreadedVisa, EndingWithALeftCallWaitsForItsInstrument)
{
    Threaded t;
    t.backend->hold();
    t.clock.onPump([&t] { t.clock.requestEnd(0); });
    std::string reply;
    EXPECT_THROW(t.visa->queryLine(2, "meas?", &reply, 256), platform::ProgramEnd);
    std::thread instrument([&t] { t.backend->release(); });
    t.visa.reset();
    instrument.join();
    EXPECT_EQ(reply, "");
}

// Sessions close from destructors: a close waiting behind its instrument is never ended by Quit,
// which would leave a destructor with an exception.
TEST(ThreadedVisa, QuitNeverEndsAClose)
{
    Threaded t;
    t.backend->hold();
    t.clock.hook = [&t](int pump) {
        if (pump == 3)
            t.clock.requestEnd(0);
        if (pump == 6)
            t.backend->release();
    };
    EXPECT_EQ(t.visa->close(2), VI_SUCCESS);
    EXPECT_EQ(t.clock.callPumps, 6);
    EXPECT_EQ(t.clock.endingPumps, 6);
    EXPECT_EQ(t.backend->log(), std::vector<std::string>{"close"});
}

// Quit while a socket peer keeps its answer: the call is cut off, so the clean-up made after the
// Quit reaches the instrument on the same session at once, and the program's end does not wait
// out the query's time-out.
// A socket peer that never answers, and the lines it was sent.
struct SilentPeer {
    SilentPeer()
        : peer([this](const std::string& line) {
              const std::lock_guard lock(mutex);
              lines.push_back(line);
              return std::string();
          })
    {
    }

    // A session on it with a query's time-out far longer than any test may take.
    ViSession open(Visa& visa)
    {
        ViSession rm = VI_NULL;
        ViSession vi = VI_NULL;
        EXPECT_EQ(visa.openDefaultRM(&rm), VI_SUCCESS);
        EXPECT_EQ(visa.open(rm, peer.resource(), 0, 0, &vi), VI_SUCCESS);
        EXPECT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 20000), VI_SUCCESS);
        return vi;
    }

    // The lines, once `count` of them have come or two seconds have passed.
    std::vector<std::string> received(std::size_t count)
    {
        for (int wait = 0; wait < 200; ++wait) {
            {
                const std::lock_guard lock(mutex);
                if (lines.size() == count)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::lock_guard lock(mutex);
        return lines;
    }

    std::mutex mutex;
    std::vector<std::string> lines;
    testing_support::FakePeer peer;
};

TEST(ThreadedVisa, QuitCutsOffASocketCallAndTheEndComesAtOnce)
{
    SilentPeer silent;
    CallPumpClock clock;
    auto visa = std::make_unique<ThreadedVisa>(std::make_unique<SocketVisa>(), clock);
    const ViSession vi = silent.open(*visa);
    clock.hook = [&clock](int pump) {
        if (pump == 3)
            clock.requestEnd(0);
    };
    const auto quit = std::chrono::steady_clock::now();
    std::string reply;
    EXPECT_THROW(visa->queryLine(vi, "meas?", &reply, 256), platform::ProgramEnd);
    EXPECT_EQ(visa->printLine(vi, "corrections on"), VI_SUCCESS);
    EXPECT_EQ(visa->close(vi), VI_SUCCESS);
    visa.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - quit, std::chrono::seconds(2));
    EXPECT_EQ(silent.received(2), (std::vector<std::string>{"meas?", "corrections on"}));
}

// The engineer's close box while a socket peer keeps its answer: the call is cut off and fails
// at once, the program goes on, and the next call on the session reaches the instrument.
TEST(ThreadedVisa, ACallTheEngineerLeavesIsCutOffAndFails)
{
    SilentPeer silent;
    CallPumpClock clock;
    ThreadedVisa visa(std::make_unique<SocketVisa>(), clock);
    const ViSession vi = silent.open(visa);
    clock.hook = [&clock](int pump) {
        if (pump == 3) {
            EXPECT_TRUE(clock.leaveCall());
        }
    };
    const auto left = std::chrono::steady_clock::now();
    {
        const platform::Clock::CallInProgress call(clock);
        std::string reply;
        EXPECT_EQ(visa.queryLine(vi, "meas?", &reply, 256), VI_ERROR_TMO);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - left, std::chrono::seconds(2));
    EXPECT_FALSE(clock.endRequested());
    EXPECT_EQ(visa.printLine(vi, "abort"), VI_SUCCESS);
    EXPECT_EQ(visa.close(vi), VI_SUCCESS);
    EXPECT_EQ(silent.received(2), (std::vector<std::string>{"meas?", "abort"}));
}

// The status byte and its status come back from the I/O thread as the backend read them.
TEST(ThreadedVisa, TheStatusByteComesBackFromTheIoThread)
{
    testing_support::FakePeer peer([](const std::string& line) { return line == "*STB?" ? "+20\n" : ""; });
    CallPumpClock clock;
    ThreadedVisa visa(std::make_unique<SocketVisa>(), clock);
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    visa.openDefaultRM(&rm);
    ASSERT_EQ(visa.open(rm, peer.resource(), 0, 0, &vi), VI_SUCCESS);
    std::uint16_t statusByte = 0;
    EXPECT_EQ(visa.readStb(vi, &statusByte), VI_SUCCESS);
    EXPECT_EQ(statusByte, 20);
    EXPECT_EQ(visa.readStb(vi + 100, &statusByte), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(statusByte, 0);
}

// A program that sits idle lets go of the connection it keeps, so a peer that serves one client at
// a time serves another program; the next call connects again.
TEST(ThreadedVisa, AnIdleProgramLetsGoOfItsConnectionForAnother)
{
    testing_support::FakePeer peer([](const std::string& line) { return "re:" + line + "\n"; });
    CallPumpClock clock;
    ThreadedVisa program(std::make_unique<SocketVisa>(), clock, std::chrono::milliseconds(20));
    const auto queryOnce = [&peer](Visa& visa, const std::string& command, std::uint32_t timeoutMs) {
        ViSession rm = VI_NULL;
        ViSession vi = VI_NULL;
        visa.openDefaultRM(&rm);
        EXPECT_EQ(visa.open(rm, peer.resource(), 0, 0, &vi), VI_SUCCESS);
        visa.setAttribute(vi, VI_ATTR_TMO_VALUE, timeoutMs);
        std::string reply;
        visa.queryLine(vi, command, &reply, 256);
        visa.close(rm);
        return reply;
    };
    EXPECT_EQ(queryOnce(program, "first?", 2000), "re:first?\n");
    {
        SocketVisa other;
        EXPECT_EQ(queryOnce(other, "other?", 2000), "re:other?\n");
    }
    EXPECT_EQ(queryOnce(program, "again?", 2000), "re:again?\n");
}

// A call that cannot be cut off (a library's): the clean-up behind it, and the end, wait for it,
// while the display says the program is ending and how long it may take, by the session's
// time-out.
TEST(ThreadedVisa, ACallThatCannotBeCutOffShowsTheEnding)
{
    Threaded t;
    testing_support::RecordingWaitDisplay display;
    t.clock.showWaitsOn(&display);
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    ASSERT_EQ(t.visa->openDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(t.visa->open(rm, "GPIB0::14::INSTR", 0, 0, &vi), VI_SUCCESS);
    ASSERT_EQ(t.visa->setAttribute(vi, VI_ATTR_TMO_VALUE, 40000), VI_SUCCESS);
    t.backend->hold();
    t.clock.hook = [&t](int pump) {
        if (pump == 3)
            t.clock.requestEnd(0);
        if (pump == 8)
            t.backend->release();
    };
    std::string reply;
    EXPECT_THROW(t.visa->queryLine(vi, "meas?", &reply, 256), platform::ProgramEnd);
    EXPECT_EQ(t.visa->printLine(vi, "corrections on"), VI_SUCCESS);
    ASSERT_EQ(display.shown.size(), 1u);
    EXPECT_EQ(display.shown[0].purpose, "Ending...");
    // What is left of the query (two reads of 40 s at most) and the clean-up's own write.
    EXPECT_GT(display.shown[0].totalMs, 40000);
    EXPECT_LE(display.shown[0].totalMs, 120000);
    EXPECT_GT(display.lastLeftMs, 0);
    EXPECT_EQ(display.open, 0);
    EXPECT_EQ(t.backend->log(), (std::vector<std::string>{"openDefaultRM", "open GPIB0::14::INSTR", "query meas?",
                                                          "write corrections on"}));
}

}  // namespace

