#include "platform/settings.h"
#include "platform/manual_clock.h"
#include "sim/sim_visa.h"
#include "visa/backend_choice.h"
#include "visa/system_visa.h"

#include <QLibrary>

#include <gtest/gtest.h>

namespace {

using namespace visa;

class StandinLibrary : public testing::Test {
protected:
    void SetUp() override
    {
        control.setFileName(STANDIN_VISA_LIBRARY);
        ASSERT_TRUE(control.load()) << control.errorString().toStdString();
        setReply = reinterpret_cast<void (*)(const char*)>(control.resolve("standinSetReply"));
        lastWrite = reinterpret_cast<const char* (*)()>(control.resolve("standinLastWrite"));
        ASSERT_TRUE(setReply && lastWrite);
    }

    QLibrary control;
    void (*setReply)(const char*) = nullptr;
    const char* (*lastWrite)() = nullptr;
    SystemVisa visa{STANDIN_VISA_LIBRARY};
};

TEST_F(StandinLibrary, WritesTheTextVerbatimEvenWithPercentSigns)
{
    ViSession rm = VI_NULL;
    ASSERT_EQ(visa.openDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(visa.printf(2, "disp:text '100%s %d%%'\n"), VI_SUCCESS);
    EXPECT_STREQ(lastWrite(), "disp:text '100%s %d%%'\n");
}

TEST_F(StandinLibrary, QueryKeepsAtMostTheBufferLessOne)
{
    const std::string longReply(600, 'x');
    setReply(longReply.c_str());
    std::string reply;
    EXPECT_EQ(visa.queryf(2, "*idn?\n", &reply, 512), VI_SUCCESS);
    EXPECT_EQ(reply.size(), 511u);
    EXPECT_STREQ(lastWrite(), "*idn?\n");

    setReply("short\n");
    EXPECT_EQ(visa.queryf(2, "*idn?\n", &reply, 512), VI_SUCCESS);
    EXPECT_EQ(reply, "short\n");
}

TEST_F(StandinLibrary, StatusTextAndAttributesComeFromTheLibrary)
{
    std::string text;
    visa.statusDesc(1, VI_ERROR_TMO, &text);
    EXPECT_EQ(text, "standin status " + std::to_string(VI_ERROR_TMO));
    ViAttrState timeout = 0;
    visa.getAttribute(2, VI_ATTR_TMO_VALUE, &timeout);
    EXPECT_EQ(timeout, 2000u);
}

TEST(SystemVisaLoading, MissingLibraryIsReportedAsMissing)
{
    SystemVisa visa("/nonexistent/folder/libvisa.so");
    ViSession rm = VI_NULL;
    try {
        visa.openDefaultRM(&rm);
        FAIL() << "no error for a missing library";
    } catch (const LibraryError& error) {
        EXPECT_TRUE(error.libraryMissing());
    }
}

TEST(SystemVisaLoading, LibraryWithoutVisaFunctionsIsBrokenNotMissing)
{
    SystemVisa visa("libc.so.6");
    ViSession rm = VI_NULL;
    try {
        visa.openDefaultRM(&rm);
        FAIL() << "no error for a library without VISA";
    } catch (const LibraryError& error) {
        EXPECT_FALSE(error.libraryMissing());
        EXPECT_NE(std::string(error.what()).find("viOpenDefaultRM"), std::string::npos);
    }
}

TEST(BackendChoice, SettingsPickTheBackend)
{
    platform::ManualClock clock;
    platform::AppSettings system;
    system.visaBackend = platform::VisaBackend::System;
    EXPECT_NE(dynamic_cast<SystemVisa*>(openBackend(system, clock).get()), nullptr);

    platform::AppSettings simulated;
    simulated.visaBackend = platform::VisaBackend::Simulated;
    simulated.simulatedBench = std::filesystem::path(LINKWRIGHT_RUNTIME_DATA_DIR) / "SimBench.ini";
    EXPECT_NE(dynamic_cast<sim::SimVisa*>(openBackend(simulated, clock).get()), nullptr);
}

}  // namespace
