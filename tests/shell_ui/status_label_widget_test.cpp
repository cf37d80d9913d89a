/*
 * Checks the status label and the indicator lamp by what they show: the inner QLabel's text and
 * palette colour, the widget's width, and the lamp's fill and border. Each test builds a fresh
 * widget, calls its setters and reads the result back, so the order of calls within a test
 * matters.
 */
#include "shell/ui/colours.h"
#include "shell/ui/indicator_lamp.h"
#include "shell/ui/uc_status_label.h"

#include <QLabel>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

QColor shownColour(const shell::ucStatusLabel& label)
{
    // QLabel paints plain text in the palette's WindowText role, so this is the colour the words
    // appear in.
    return label.lblStatus()->palette().color(QPalette::WindowText);
}

TEST(ucStatusLabel, ShowsStateTextInItsColour)
{
    shell::ucStatusLabel label;
    label.setCaption("Ready");
    EXPECT_EQ(label.lblStatus()->text(), "");  // a caption alone shows nothing
    label.setStatus(1);
    EXPECT_EQ(label.lblStatus()->text(), "Ready");
    EXPECT_EQ(shownColour(label), QColor(255, 0, 0));
    label.setStatus(5);
    EXPECT_EQ(shownColour(label), QColor(0, 0, 0));
    label.setStatus(4);
    // Setting the same state twice must leave its text and colour standing.
    label.setStatus(4);
    EXPECT_EQ(label.lblStatus()->text(), "Running...");
    EXPECT_EQ(shownColour(label), QColor(0, 0, 255));
    label.setStatus(2);
    EXPECT_EQ(shownColour(label), QColor(0, 160, 0));
    EXPECT_EQ(label.status(), 2);
}

// A run's end names files: the engineer can select it to copy a path.
TEST(ucStatusLabel, RunEndFollowsTheStateAndCanBeSelected)
{
    shell::ucStatusLabel label;
    label.setStatus(6);
    label.setRunEnd("Record: /data/a.json.");
    EXPECT_EQ(label.lblStatus()->text(), "Test stopped. Record: /data/a.json.");
    label.show();
    // A double click selects the word under the pointer, but only if the label lets the mouse
    // select text; x = 4 at half height aims at the first word.
    QTest::mouseDClick(label.lblStatus(), Qt::LeftButton, {}, QPoint(4, label.lblStatus()->height() / 2));
    EXPECT_TRUE(label.lblStatus()->hasSelectedText());
    // An empty run end also takes away the space that joined it to the state text.
    label.setRunEnd("");
    EXPECT_EQ(label.lblStatus()->text(), "Test stopped.");
}

TEST(ucStatusLabel, TakesTheSizeOfItsLabel)
{
    shell::ucStatusLabel label;
    label.setStatus(3);
    const int wide = label.width();
    label.setStatus(7);
    EXPECT_LT(label.width(), wide);  // "Register" is shorter than the pause text
}

TEST(IndicatorLamp, SwitchedBySetIndicator)
{
    shell::IndicatorLamp lamp;
    shell::SetIndicator(lamp, true);
    EXPECT_EQ(shell::toQColor(lamp.fillColor()), QColor(0, 255, 0));
    EXPECT_EQ(lamp.borderColor(), shell::kIndicatorLit);
    shell::SetIndicator(lamp, false);
    EXPECT_EQ(lamp.fillColor(), 0u);
    EXPECT_EQ(lamp.borderColor(), 0u);
}

}  // namespace
