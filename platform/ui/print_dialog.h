#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

class QPrinter;

namespace platform {

// Gives the printer a print job goes to: the real one asks the user with the print dialog (a
// printer, or a PDF file); nothing when the user cancels. Both programs print through this.
using PrinterChooser = std::function<std::unique_ptr<QPrinter>()>;
PrinterChooser PrintDialogChooser(QWidget* parent);

// The print dialog over `parent`: the printer chosen, nothing after Cancel. Where the dialog offers
// printing to a file, it proposes `proposedPdf` (none: the dialog's own proposal).
std::unique_ptr<QPrinter> ChoosePrinter(QWidget* parent, const std::filesystem::path& proposedPdf = {});

}  // namespace platform
