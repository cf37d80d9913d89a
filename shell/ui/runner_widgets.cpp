/*
 * Makes the text boxes and lamp rows of the runner windows and fills the boxes. The functions keep
 * no state: each maker returns a widget without a parent, which the caller must put into a layout
 * or window to give it an owner. A box from NoteBox starts hidden, and ShowNote then decides from
 * the text whether it is seen.
 */
#include "shell/ui/runner_widgets.h"

#include "platform/ui/fixed_pitch_font.h"
#include "shell/ui/indicator_lamp.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cmath>

namespace shell {

QPlainTextEdit* ReportBox(const char* objectName)
{
    auto* box = new QPlainTextEdit;
    box->setObjectName(objectName);
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setFont(platform::FixedPitchFont());
    return box;
}

QPlainTextEdit* NoteBox(const char* objectName, int lines)
{
    auto* box = new QPlainTextEdit;
    box->setObjectName(objectName);
    box->setReadOnly(true);
    const int margins = 2 * (box->frameWidth() + static_cast<int>(box->document()->documentMargin()));
    // Each line takes its spacing rounded up to whole pixels, and the box scrolls as soon as the
    // last line's bottom pixel touches the viewport's edge.
    const int lineHeight = static_cast<int>(std::ceil(QFontMetricsF(box->font()).lineSpacing()));
    // With a line height of 17, three lines, a frame of 1 and a document margin of 4, this is 51 +
    // 10 + 1 = 62 pixels.
    box->setFixedHeight(lineHeight * lines + margins + 1);
    box->setVisible(false);
    return box;
}

void ShowNote(QPlainTextEdit* box, const std::string& text)
{
    box->setPlainText(QString::fromStdString(text));
    box->setVisible(!text.empty());
}

QWidget* LampWith(IndicatorLamp* lamp, const char* objectName, QWidget* partner)
{
    lamp->setObjectName(objectName);
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the lamp and its partner makes them children of the new box, which deletes them with
    // itself.
    layout->addWidget(lamp);
    layout->addWidget(partner);
    return box;
}

void ShowEnd(QPlainTextEdit* box, const QString& text)
{
    box->setPlainText(text);
    // The maximum depends on the text, so it is read only after the new text is in.
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

std::string AskTestComments(QWidget* parent, const std::string& current)
{
    const QString prompt = QString("Enter your comments about the test. ") +
                           "(The comments will persist after the test is run. " +
                           "Clicking Cancel will clear the comments.)";
    bool ok = false;
    const QString text = QInputDialog::getText(parent, "Linkwright", prompt, QLineEdit::Normal,
                                               QString::fromStdString(current), &ok);
    // Accepting an empty field also gives an empty string, so callers cannot tell it from Cancel.
    return ok ? text.toStdString() : std::string();
}

}  // namespace shell
