#include "shell/ui/runner_widgets.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString linesOfText(int count)
{
    QStringList lines;
    for (int n = 1; n <= count; ++n)
        lines << QString("line %1").arg(n);
    return lines.join('\n');
}

// A note is read at a glance: as many lines as the box was made for show whole, without
// scrolling; a longer note scrolls rather than growing the window.
TEST(NoteBox, ShowsItsLinesWholeAndScrollsBeyondThem)
{
    for (int lines = 1; lines <= 5; ++lines) {
        SCOPED_TRACE(lines);
        const std::unique_ptr<QPlainTextEdit> box(shell::NoteBox("note", lines));
        box->resize(400, box->height());
        EXPECT_TRUE(box->isHidden());

        shell::ShowNote(box.get(), linesOfText(lines).toStdString());
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        EXPECT_EQ(box->verticalScrollBar()->maximum(), 0);
        const int height = box->height();

        shell::ShowNote(box.get(), linesOfText(lines + 1).toStdString());
        QCoreApplication::processEvents();
        EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(box->height(), height);

        shell::ShowNote(box.get(), "");
        EXPECT_TRUE(box->isHidden());
    }
}

}  // namespace
