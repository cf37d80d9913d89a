#pragma once

#include "shell/runner_helpers.h"

#include <QWidget>

namespace shell {

// A round lamp drawn with a fill and a border colour; SetIndicator switches it.
class IndicatorLamp : public QWidget, public IndicatorShape {
    Q_OBJECT
public:
    explicit IndicatorLamp(QWidget* parent = nullptr);

    void setFillColor(Rgb colour) override;
    void setBorderColor(Rgb colour) override;
    Rgb fillColor() const { return fill_; }
    Rgb borderColor() const { return border_; }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Rgb fill_ = kIndicatorDark;
    Rgb border_ = kIndicatorDark;
};

}  // namespace shell
