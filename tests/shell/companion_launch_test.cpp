/*
 * Checks which path is chosen for a companion program, which files the process starter agrees to
 * launch, and how tildes become line breaks. The path tests only compare strings, so no companion
 * has to be installed, but the starter test really launches /bin/true and needs a system that has
 * it.
 */
#include "platform/process_starter.h"
#include "platform/text.h"
#include "shell/companion_launch.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using shell::Companion;
using shell::CompanionOf;
using shell::CompanionPath;
using testing_support::TempFolder;

TEST(CompanionPath, WindowsInstallPathsFollowTheX86Folder)
{
    TempFolder folder;
    platform::CompanionSettings settings;
    settings.windowsInstallPaths = true;
    settings.programFilesX86 = folder.path();
    // The folder only has to exist to select the x86 path; the result names the fixed location on
    // c:, not the temporary folder.
    EXPECT_EQ(CompanionPath(CompanionOf(Companion::Burstwise), settings),
              "c:\\Program Files (x86)\\Corvant\\T530 Linkwright\\Burstwise.exe");
    settings.programFilesX86 = folder.path() / "absent";
    EXPECT_EQ(CompanionPath(CompanionOf(Companion::Burstwise), settings),
              "c:\\Program Files\\Corvant\\T530 Linkwright\\Burstwise.exe");
    EXPECT_EQ(CompanionPath(CompanionOf(Companion::Benchproof), settings),
              "c:\\Program Files\\Corvant\\T530 Benchproof\\Benchproof.exe");
}

TEST(CompanionPath, OtherwiseTheSettingsNameThePrograms)
{
    platform::CompanionSettings settings;
    settings.windowsInstallPaths = false;
    settings.burstwise = "/opt/linkwright/Burstwise";
    EXPECT_EQ(CompanionPath(CompanionOf(Companion::Burstwise), settings), "/opt/linkwright/Burstwise");
    // A program the settings leave unset gives an empty path, which the starter refuses by
    // returning false.
    EXPECT_EQ(CompanionPath(CompanionOf(Companion::Benchproof), settings), "");
}

TEST(SystemProcessStarter, StartsOnlyExecutableFiles)
{
    TempFolder folder;
    platform::SystemProcessStarter starter;
    EXPECT_TRUE(starter.start("/bin/true"));
    EXPECT_FALSE(starter.start(folder.path() / "missing"));
    // Existing is not enough: this text file and the directory below are refused too.
    EXPECT_FALSE(starter.start(folder.write("not-a-program", "echo hello")));
    EXPECT_FALSE(starter.start(folder.path()));
    EXPECT_FALSE(starter.start(""));
}

TEST(WithLineBreaks, EveryTildeBecomesCrLf)
{
    EXPECT_EQ(platform::WithLineBreaks("a~b~"), "a\r\nb\r\n");
}

}  // namespace
