#pragma once

#include <QPixmap>

#include <filesystem>

class QWidget;

namespace shell {

// A stored picture from the program folder, drawn sharp for the screen of `widget` (pictures
// are vector drawings, so 150% scaling stays crisp). A null pixmap when the file is missing.
QPixmap LoadPicture(const std::filesystem::path& file, const QWidget* widget, double scale = 1.0);

}  // namespace shell
