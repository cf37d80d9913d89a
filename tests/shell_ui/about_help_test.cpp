/*
 * Checks the About window's texts, logo and OK button, and that a help window loads the picture
 * belonging to its kind. Both forms take the program directory as a constructor argument, so the
 * real pictures are read from LINKWRIGHT_PROGRAM_DIR, while a path that does not exist brings out
 * the error text.
 */
#include "shell/ui/frm_about.h"
#include "shell/ui/frm_help.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(frmAbout, ShowsNameVersionAndLogo)
{
    // The second argument is the data folder. The logs folder expected below is its sibling:
    // ".../linkwright/data" gives ".../linkwright/logs".
    shell::frmAbout about(LINKWRIGHT_PROGRAM_DIR, "/home/engineer/.local/share/linkwright/data");
    EXPECT_EQ(about.windowTitle(), "About Linkwright");
    EXPECT_EQ(about.findChild<QLabel*>("lblTitle")->text(), "Linkwright");
    EXPECT_EQ(about.findChild<QLabel*>("lblVersion")->text(), "Version: B.04.06");
    // The comparison is exact, so the trailing blanks count as part of the label's text.
    EXPECT_EQ(about.findChild<QLabel*>("lblDescription")->text(), "Software for verifying T530 Vantor Instruments.        ");
    EXPECT_FALSE(about.findChild<QLabel*>("Image1")->pixmap().isNull());
    // Where the engineer finds the program's files, and what it was delivered with.
    EXPECT_EQ(about.findChild<QLabel*>("lblFolders")->text().toStdString(),
              "Your reports and records: /home/engineer/.local/share/linkwright/data\nYour logs: "
              "/home/engineer/.local/share/linkwright/logs\nProgram data: " +
                  std::string(LINKWRIGHT_PROGRAM_DIR));
    // Shown first, since a window that was never shown would pass the visibility check below
    // without the click doing anything.
    about.show();
    about.findChild<QPushButton*>("cmdOK")->click();
    EXPECT_FALSE(about.isVisible());
}

struct HelpCase {
    shell::HelpWindow which;
    const char* caption;
};

class HelpWindows : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpWindows, ShowTheirPicture)
{
    shell::frmHelp help(GetParam().which, LINKWRIGHT_PROGRAM_DIR);
    EXPECT_EQ(help.windowTitle(), GetParam().caption);
    // On failure the label's own text is printed, which names the picture that could not be
    // loaded.
    EXPECT_FALSE(help.picture()->pixmap().isNull()) << help.picture()->text().toStdString();
    EXPECT_GE(help.picture()->pixmap().width(), 900);
}

INSTANTIATE_TEST_SUITE_P(All, HelpWindows,
                         testing::Values(HelpCase{shell::HelpWindow::Linkwright, "Help"},
                                         HelpCase{shell::HelpWindow::SourceCal, "Source Cal Help"},
                                         HelpCase{shell::HelpWindow::PowerMeterTest, "Power Meter Test Help"},
                                         HelpCase{shell::HelpWindow::Option003, "Option 003 Help"}));

// This plain test can share the name HelpWindows with the fixture because the parameterised tests
// are registered under the prefixed suite name "All/HelpWindows".
TEST(HelpWindows, MissingPictureIsNamed)
{
    shell::frmHelp help(shell::HelpWindow::Linkwright, "/nonexistent");
    EXPECT_TRUE(help.picture()->pixmap().isNull());
    EXPECT_TRUE(help.picture()->text().contains("/nonexistent/Help/linkwright.svg"));
}

}  // namespace
