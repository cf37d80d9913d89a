#pragma once

#include "sourcecal/restore.h"

#include <QDialog>

class QPlainTextEdit;

namespace sourcecal {

// The calibration file installer's window: it lists the files as they are written and closes
// itself when they are done. It has no button; the restore cannot be interrupted half-way.
class frmRestore : public QDialog, public RestoreView {
    Q_OBJECT
public:
    explicit frmRestore(QWidget* parent = nullptr);

    void setCaption(const std::string& caption) override;
    void addFileLine(const std::string& line) override;

    QPlainTextEdit* fileList() const { return fileList_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    QPlainTextEdit* fileList_;
};

}  // namespace sourcecal
