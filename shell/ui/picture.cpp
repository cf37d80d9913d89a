/*
 * Reads a picture at the pixel size the screen needs, so it is not stretched afterwards.
 */
#include "shell/ui/picture.h"

#include <QImageReader>
#include <QWidget>

namespace shell {

QPixmap LoadPicture(const std::filesystem::path& file, const QWidget* widget, double scale)
{
    QImageReader reader(QString::fromStdString(file.string()));
    const double ratio = widget != nullptr ? widget->devicePixelRatioF() : 1.0;
    const QSize size = reader.size();
    // At scale 1.5 and ratio 2, a 200 by 100 picture is read as 600 by 300 pixels and shown as 300
    // by 150.
    if (size.isValid())
        reader.setScaledSize(size * (scale * ratio));
    QPixmap picture = QPixmap::fromImageReader(&reader);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

}  // namespace shell
