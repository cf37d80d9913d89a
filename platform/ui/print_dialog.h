#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QPrinter;

namespace platform {

// Gives the printer a print job goes to: the real one asks the user with the print dialog (a
// printer, or a PDF file); nothing when the user cancels. Both programs print through this.
using PrinterChooser = std::function<std::unique_ptr<QPrinter>()>;
PrinterChooser PrintDialogChooser(QWidget* parent);

}  // namespace platform
