#include "shell/ui/uc_status_label.h"

#include "shell/ui/colours.h"

#include <QHBoxLayout>
#include <QLabel>

namespace shell {

ucStatusLabel::ucStatusLabel(QWidget* parent) : QWidget(parent), lblStatus_(new QLabel(this))
{
    lblStatus_->setObjectName("lblStatus");
    // A run's end names its files: long enough to wrap, and worth copying.
    lblStatus_->setWordWrap(true);
    lblStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblStatus_);
    // The control takes the size of its label after every change.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ucStatusLabel::setCaption(const QString& caption)
{
    line_.setCaption(caption.toStdString());
}

void ucStatusLabel::setStatus(long state)
{
    if (state == 4)
        lblStatus_->clear();
    line_.setStatus(state);
    redraw();
}

void ucStatusLabel::setRunEnd(const QString& runEnd)
{
    line_.setRunEnd(runEnd.toStdString());
    redraw();
}

void ucStatusLabel::redraw()
{
    lblStatus_->setText(QString::fromStdString(line_.text()));
    QPalette palette = lblStatus_->palette();
    palette.setColor(QPalette::WindowText, toQColor(line_.colour()));
    lblStatus_->setPalette(palette);
    lblStatus_->adjustSize();
    adjustSize();
}

}  // namespace shell
