// The window during instrument I/O, with the system backend on a VISA library whose read blocks:
// the window keeps repainting while the instrument holds its reply, and Quit in the middle ends
// the call's wait at once.
#include "platform/program_end.h"
#include "platform/system_clock.h"
#include "standin_control.h"
#include "visa/system_visa.h"
#include "visa/threaded_visa.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace visa;

constexpr const char* kDevice = "GPIB0::13::INSTR";
// The instrument holds its reply this long unless the test lets it answer earlier: a window
// frozen for the whole read fails the test, it never hangs it.
constexpr int kReadHeldMs = 2000;
constexpr int kRepaintsWanted = 10;

class CountingWindow : public QWidget {
public:
    int paints = 0;
    std::function<void()> onPaint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        if (onPaint)
            onPaint();
    }
};

// The real clock, whose Quit leaves the application's event loops alone: the other tests of
// this program still run theirs.
struct RealClock : platform::SystemClock {
    void requestEnd(int exitCode) override { Clock::requestEnd(exitCode); }
};

struct BlockingInstrument {
    BlockingInstrument()
    {
        standin.addDevice(kDevice);
        standin.setReply(kDevice, "fetc?", "-12.5\n");
        visa.openDefaultRM(&rm);
        visa.open(rm, kDevice, VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi);
        window.show();
        // An animation of the window: it repaints whenever its events run.
        QObject::connect(&animation, &QTimer::timeout, &window, [this] { window.update(); });
        animation.start(5);
        standin.holdReads(kReadHeldMs);
    }
    ~BlockingInstrument()
    {
        standin.releaseReads();
        visa.close(rm);
    }

    testing_support::StandinControl standin;
    RealClock clock;
    ThreadedVisa visa{std::make_unique<SystemVisa>(testing_support::StandinControl::kPath), clock};
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    CountingWindow window;
    QTimer animation;
};

TEST(WindowDuringIo, KeepsRepaintingWhileTheInstrumentHoldsItsReply)
{
    BlockingInstrument b;
    const int before = b.window.paints;
    b.window.onPaint = [&b, before] {
        if (b.window.paints == before + kRepaintsWanted)
            b.standin.releaseReads();
    };
    std::string reply;
    EXPECT_EQ(b.visa.queryLine(b.vi, "fetc?", &reply, 256), VI_SUCCESS);
    EXPECT_EQ(reply, "-12.5\n");
    EXPECT_GE(b.window.paints - before, kRepaintsWanted);
}

TEST(WindowDuringIo, QuitDuringABlockedReadEndsItsWaitAtOnce)
{
    BlockingInstrument b;
    b.window.onPaint = [&b] { b.clock.requestEnd(0); };
    const auto start = std::chrono::steady_clock::now();
    std::string reply;
    EXPECT_THROW(b.visa.queryLine(b.vi, "fetc?", &reply, 256), platform::ProgramEnd);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kReadHeldMs / 2));
    // The left read still ends on the I/O thread; what comes after it waits for it.
    b.standin.releaseReads();
    std::string error;
    EXPECT_EQ(b.visa.queryLine(b.vi, "syst:err?", &error, 256), VI_SUCCESS);
    EXPECT_EQ(error, "+0,\"No error\"\n");
}

}  // namespace
