#pragma once

#include <QDialog>

#include <filesystem>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace powermeter {

// The set-up window of the power meter verification's steps (frmSetup): the picture of the
// set-up and the script's instructions, with Back and Cont.
class frmSetup : public QDialog {
    Q_OBJECT
public:
    explicit frmSetup(QWidget* parent = nullptr);

    // The picture a script names: its ".bmp" as named, or the drawing of the same name.
    void setPicture(const std::filesystem::path& picture);
    // Shows the text modally; false when the user pressed Back.
    bool showText(const std::string& text);

    QPlainTextEdit* txt1() const { return txt1_; }
    QPushButton* cmdBack() const { return cmdBack_; }
    QPushButton* cmdCont() const { return cmdCont_; }

private:
    QLabel* img1_;
    QPlainTextEdit* txt1_;
    QPushButton* cmdBack_;
    QPushButton* cmdCont_;
    bool back_ = false;
};

}  // namespace powermeter
