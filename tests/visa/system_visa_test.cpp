#include "case_name.h"
#include "standin_control.h"
#include "visa/system_visa.h"

#include <gtest/gtest.h>

#include <cstdarg>

namespace {

using namespace visa;
using testing_support::StandinControl;

const std::string kDevice = "GPIB0::14::INSTR";

// The system backend on the stand-in library, with one session open on its one device.
class StandinLibrary : public testing::Test {
protected:
    void SetUp() override
    {
        standin.addDevice(kDevice);
        ASSERT_EQ(visa.openDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(visa.open(rm, kDevice, 0, 0, &vi), VI_SUCCESS);
    }

    StandinControl standin;
    SystemVisa visa{StandinControl::kPath};
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
};

// The status byte is the library's: here MAV while the device holds an answer nobody read.
TEST_F(StandinLibrary, TheStatusByteIsTheLibrarys)
{
    standin.setReply(kDevice, "*idn?", "Vantor Instruments,T5300A,1,1\n");
    std::uint16_t statusByte = 0xFFFF;
    EXPECT_EQ(visa.readStb(vi, &statusByte), VI_SUCCESS);
    EXPECT_EQ(statusByte, 0);
    ASSERT_EQ(visa.printLine(vi, "*idn?"), VI_SUCCESS);
    EXPECT_EQ(visa.readStb(vi, &statusByte), VI_SUCCESS);
    EXPECT_EQ(statusByte, 0x10);
    EXPECT_EQ(visa.readStb(vi + 100, &statusByte), VI_ERROR_INV_OBJECT);
}

TEST_F(StandinLibrary, EveryLineIsOnTheBusWhenTheCallReturnsWithItsPercentSigns)
{
    EXPECT_EQ(visa.printLine(vi, "disp:text '100%s %d%%'"), VI_SUCCESS);
    EXPECT_EQ(visa.printLine(vi, "*cls"), VI_SUCCESS);
    // Received whole (with END) before the session closes, so closing drops nothing.
    EXPECT_EQ(standin.received(kDevice), "disp:text '100%s %d%%'\n*cls\n");
    visa.close(vi);
    EXPECT_EQ(standin.droppedAtClose(), 0);
}

// The stand-in holds a library to the standard: a line feed passed inside an argument is no
// flush point, so such a write would sit in the buffer and be lost at the close.
TEST_F(StandinLibrary, StandInKeepsUnflushedWritesAndDropsThemAtClose)
{
    platform::SharedLibrary library(StandinControl::kPath);
    const auto vPrintf = reinterpret_cast<ViStatus (*)(ViSession, const char*, va_list)>(library.symbol("viVPrintf"));
    const auto printf = [vPrintf](ViSession session, const char* format, ...) {
        va_list args;
        va_start(args, format);
        const ViStatus status = vPrintf(session, format, args);
        va_end(args);
        return status;
    };
    EXPECT_EQ(printf(vi, "%s", "*cls\n"), VI_SUCCESS);
    EXPECT_EQ(standin.received(kDevice), "");
    visa.close(vi);
    EXPECT_EQ(standin.droppedAtClose(), 5);
    EXPECT_EQ(standin.received(kDevice), "");
}

TEST_F(StandinLibrary, WriteErrorOfTheDeviceIsTheCallsStatus)
{
    standin.setWriteError(kDevice, VI_ERROR_IO);
    EXPECT_EQ(visa.printLine(vi, "outp:stat on"), VI_ERROR_IO);
    std::string reply;
    EXPECT_EQ(visa.queryLine(vi, "*idn?", &reply, 512), VI_ERROR_IO);
}

TEST_F(StandinLibrary, QueryWithoutAReplyTimesOut)
{
    std::string reply = "old";
    EXPECT_EQ(visa.queryLine(vi, "*idn?", &reply, 512), VI_ERROR_TMO);
    EXPECT_EQ(reply, "");
}

// The read half alone takes the reply of a query written before it, kept as a query keeps it.
TEST_F(StandinLibrary, ReadLineTakesTheReplyOfAQueryWrittenBefore)
{
    standin.setReply(kDevice, "*tst?", "+0\n");
    std::string reply = "old";
    EXPECT_EQ(visa.readLine(vi, &reply, 512), VI_ERROR_TMO);
    EXPECT_EQ(reply, "");
    ASSERT_EQ(visa.printLine(vi, "*tst?"), VI_SUCCESS);
    EXPECT_EQ(visa.readLine(vi, &reply, 512), VI_SUCCESS);
    EXPECT_EQ(reply, "+0\n");
    EXPECT_EQ(visa.readLine(vi, &reply, 2), VI_ERROR_TMO);
}

// Libraries either leave the rest of a cut reply in the read buffer or drop it; with either, the
// next query of the session gets its own answer.
class LongReply : public StandinLibrary, public testing::WithParamInterface<bool> {};

TEST_P(LongReply, KeepsTheBufferLessOneAndNeverHandsTheRestToTheNextQuery)
{
    standin.keepReplyRest(GetParam());
    const std::string longReply = std::string(510, 'x') + "yz" + std::string(88, 'w') + "\n";
    standin.setReply(kDevice, "*opt?", longReply);
    standin.setReply(kDevice, "*idn?", "Vantor Instruments,T5300A,US44010123,A.01.00\n");

    std::string reply;
    EXPECT_EQ(visa.queryLine(vi, "*opt?", &reply, 512), VI_SUCCESS);
    EXPECT_EQ(reply, longReply.substr(0, 511));
    EXPECT_EQ(visa.queryLine(vi, "*idn?", &reply, 512), VI_SUCCESS);
    EXPECT_EQ(reply, "Vantor Instruments,T5300A,US44010123,A.01.00\n");

    // A reply that fills the buffer exactly is whole: nothing more is read for it.
    standin.setReply(kDevice, "*opt?", std::string(510, 'o') + "\n");
    EXPECT_EQ(visa.queryLine(vi, "*opt?", &reply, 512), VI_SUCCESS);
    EXPECT_EQ(reply, std::string(510, 'o') + "\n");
    EXPECT_EQ(visa.queryLine(vi, "*idn?", &reply, 512), VI_SUCCESS);
    EXPECT_EQ(reply.substr(0, 18), "Vantor Instruments");
}

INSTANTIATE_TEST_SUITE_P(RestOfTheReply, LongReply, testing::Values(true, false),
                         testing_support::ReplyRestName);

TEST_F(StandinLibrary, StatusTextAndAttributesComeFromTheLibrary)
{
    std::string text;
    EXPECT_EQ(visa.statusDesc(rm, VI_ERROR_TMO, &text), VI_SUCCESS);
    EXPECT_EQ(text, "standin status " + std::to_string(VI_ERROR_TMO));
    ASSERT_EQ(visa.setAttribute(vi, VI_ATTR_TMO_VALUE, 35000), VI_SUCCESS);
    ViAttrState timeout = 0;
    visa.getAttribute(vi, VI_ATTR_TMO_VALUE, &timeout);
    EXPECT_EQ(timeout, 35000u);
}

struct LoadCase {
    const char* name;
    std::string library;
    bool missing;
    std::string textStart;
};

class SystemVisaLoading : public testing::TestWithParam<LoadCase> {};

TEST_P(SystemVisaLoading, TellsAMissingLibraryFromOneThatWillNotLoad)
{
    const LoadCase c = GetParam();
    SystemVisa visa(c.library);
    ViSession rm = VI_NULL;
    try {
        visa.openDefaultRM(&rm);
        FAIL() << "no error for " << c.library;
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.libraryMissing(), c.missing);
        EXPECT_EQ(std::string(error.what()).rfind(c.textStart, 0), 0u) << error.what();
    }
}

// BROKEN_VISA_FOLDER holds a file of that name that is no library. A file the loader finds under a
// bare name and cannot load is the C library's linker script "libc.so", which every machine that
// builds the program has.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemVisaLoading,
    testing::Values(
        LoadCase{"MissingFile", "/nonexistent/folder/libvisa.so", true, "File not found: /nonexistent/folder/libvisa.so"},
        LoadCase{"BrokenFile", BROKEN_VISA_FOLDER "/liblinkwright-broken-visa.so", false,
                 "Cannot load " BROKEN_VISA_FOLDER "/liblinkwright-broken-visa.so: "},
        LoadCase{"BareNameNowhere", "liblinkwright-no-such-visa.so", true, "File not found: liblinkwright-no-such-visa.so"},
        LoadCase{"BareNameFoundButBroken", "libc.so", false, "Cannot load libc.so: "},
        LoadCase{"LibraryWithoutVisa", "libc.so.6", false, "Function viOpenDefaultRM not found in libc.so.6"}),
    testing_support::CaseName());

}  // namespace
