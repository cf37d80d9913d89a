#pragma once

#include <QString>

#include <string>

class QPlainTextEdit;
class QWidget;

namespace shell {

class IndicatorLamp;

// Pieces the runner windows share.


// A read-only report box in the fixed font that does not wrap its lines.
QPlainTextEdit* ReportBox(const char* objectName);

// A read-only box for how runs ended, `lines` high, hidden until it is given a text: its lines
// wrap in its width and scroll when more, so however long they are (paths), the window keeps its
// size and its other controls theirs. Its text can be selected and copied.
QPlainTextEdit* NoteBox(const char* objectName, int lines);
// Shows the text in a NoteBox, which is seen while it has one.
void ShowNote(QPlainTextEdit* box, const std::string& text);

// A lamp named `objectName` beside its caption or button.
QWidget* LampWith(IndicatorLamp* lamp, const char* objectName, QWidget* partner);

// Shows the text with its end in view.
void ShowEnd(QPlainTextEdit* box, const QString& text);

// "&Add Comment": the input box for the comments of the report headers; the new comments, empty
// after Cancel.
std::string AskTestComments(QWidget* parent, const std::string& current);

}  // namespace shell
