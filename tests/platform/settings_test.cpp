#include "platform/ini_file.h"
#include "platform/settings.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

using platform::AppSettings;
using platform::VisaBackend;
using testing_support::TempFolder;

TEST(Settings, MissingFileGivesTheSystemLibrary)
{
    TempFolder folder;
    const AppSettings settings = AppSettings::load(folder.path(), "Linkwright.ini");
    EXPECT_EQ(settings.visaBackend, VisaBackend::System);
    EXPECT_EQ(settings.visaLibrary, "libvisa.so");
    EXPECT_EQ(settings.companions.burstwise, folder.path() / "Burstwise");
    EXPECT_EQ(settings.companions.benchproof, "");
}

TEST(Settings, CompanionPathsAndTheWindowsRule)
{
    TempFolder folder;
    folder.write("Linkwright.ini", "[Companions]\nWindowsInstallPaths = yes\nProgramFilesX86 = /x86\n"
                                   "Benchproof = /opt/bp/Benchproof\n");
    const AppSettings settings = AppSettings::load(folder.path(), "Linkwright.ini");
    EXPECT_TRUE(settings.companions.windowsInstallPaths);
    EXPECT_EQ(settings.companions.programFilesX86, "/x86");
    EXPECT_EQ(settings.companions.benchproof, "/opt/bp/Benchproof");
    EXPECT_EQ(settings.companions.burstwise, folder.path() / "Burstwise");

    folder.write("Linkwright.ini", "[Companions]\nWindowsInstallPaths = maybe\n");
    EXPECT_THROW(AppSettings::load(folder.path(), "Linkwright.ini"), platform::IniError);
}

TEST(Settings, PathsAreTakenFromTheProgramFolder)
{
    TempFolder folder;
    folder.write("Linkwright.ini",
                 "[VISA]\nBackend = Simulated\nBench = SimBench.ini\nLibrary = lib/libvisa.so\n");
    const AppSettings settings = AppSettings::load(folder.path(), "Linkwright.ini");
    EXPECT_EQ(settings.visaBackend, VisaBackend::Simulated);
    EXPECT_EQ(settings.simulatedBench, folder.path() / "SimBench.ini");
    EXPECT_EQ(settings.visaLibrary, folder.path() / "lib/libvisa.so");
}

TEST(Settings, UnknownBackendIsRefusedWithItsLine)
{
    TempFolder folder;
    folder.write("Linkwright.ini", "[VISA]\n\nBackend = serial\n");
    try {
        AppSettings::load(folder.path(), "Linkwright.ini");
        FAIL();
    } catch (const platform::IniError& e) {
        EXPECT_EQ(e.line(), 3);
    }
}

}  // namespace
