#include "platform/ui/print_dialog.h"

#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>

namespace platform {
namespace {

// The print dialog fills its output file in when it shows (the working or home folder, "print.pdf"),
// so the proposal goes in after that. Setting it on the printer instead would also choose the file
// over the system's printer.
class ProposingPrintDialog : public QPrintDialog {
public:
    ProposingPrintDialog(QPrinter* printer, QWidget* parent, QString proposedPdf)
        : QPrintDialog(printer, parent), proposedPdf_(std::move(proposedPdf))
    {
    }

    void setVisible(bool visible) override
    {
        QPrintDialog::setVisible(visible);
        if (visible && !proposedPdf_.isEmpty())
            if (auto* file = findChild<QLineEdit*>("filename"))
                file->setText(proposedPdf_);
    }

private:
    QString proposedPdf_;
};

}  // namespace

std::unique_ptr<QPrinter> ChoosePrinter(QWidget* parent, const std::filesystem::path& proposedPdf)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    ProposingPrintDialog dialog(printer.get(), parent, QString::fromStdString(proposedPdf.string()));
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

PrinterChooser PrintDialogChooser(QWidget* parent)
{
    return [parent] { return ChoosePrinter(parent); };
}

}  // namespace platform
