/*
 * Keeps a lamp in step with the pass/fail log: setLogOn switches the log first, then repaints the
 * lamp to match.
 */
#include "powermeter/ui/uc_logger.h"

#include "shell/ui/indicator_lamp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

namespace powermeter {

ucLogger::ucLogger(PassFailLog& log, QWidget* parent) : QWidget(parent), log_(log), shp1_(new shell::IndicatorLamp)
{
    shp1_->setObjectName("shp1");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shp1_);
    layout->addWidget(new QLabel("Logging"));
    // Paints the first lamp colour from the log's own state; a log already on is switched on again
    // here.
    setLogOn(log_.LogOn());
}

void ucLogger::setLogOn(bool on)
{
    if (on)
        log_.SwitchOn();
    else
        log_.SwitchOff();
    // Unlit, the lamp takes the palette's button colour and keeps a dark border.
    const QColor face = palette().color(QPalette::Button);
    const shell::Rgb off = shell::rgb(face.red(), face.green(), face.blue());
    shp1_->setFillColor(on ? shell::kIndicatorLit : off);
    shp1_->setBorderColor(on ? shell::kIndicatorLit : shell::kIndicatorDark);
}

}  // namespace powermeter
