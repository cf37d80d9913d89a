/*
 * Stores the two colours and asks for a repaint after a change; paintEvent() then draws the
 * circle.
 */
#include "shell/ui/indicator_lamp.h"

#include "shell/ui/colours.h"

#include <QPainter>

namespace shell {

IndicatorLamp::IndicatorLamp(QWidget* parent) : QWidget(parent) {}

void IndicatorLamp::setFillColor(Rgb colour)
{
    fill_ = colour;
    update();
}

void IndicatorLamp::setBorderColor(Rgb colour)
{
    border_ = colour;
    update();
}

void IndicatorLamp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(toQColor(border_), 1.5));
    painter.setBrush(toQColor(fill_));
    // Leaves a margin for the pen: at 16 by 16 the circle spans 1 to 15, and the 1.5 wide border
    // reaches 0.25 to 15.75.
    const int side = qMin(width(), height()) - 2;
    painter.drawEllipse(QRectF(1, 1, side, side));
}

}  // namespace shell
