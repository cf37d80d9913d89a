/*
 * Makes a callable that shows a new print dialog per call; it holds parent as a plain pointer, so
 * the widget must outlive it.
 */
#include "platform/ui/print_dialog.h"

#include <QPrintDialog>
#include <QPrinter>

namespace platform {

PrinterChooser PrintDialogChooser(QWidget* parent)
{
    return [parent]() -> std::unique_ptr<QPrinter> {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog dialog(printer.get(), parent);
        if (dialog.exec() != QDialog::Accepted)
            return nullptr;
        return printer;
    };
}

}  // namespace platform
