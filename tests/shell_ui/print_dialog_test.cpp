#include "platform/ui/print_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The output file the print dialog proposes when it shows; the dialog is then cancelled.
std::optional<QString> proposedFile(const std::filesystem::path& proposal)
{
    std::optional<QString> shown;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || shown)
            return;
        const auto* file = dialog->findChild<QLineEdit*>("filename");
        shown = file != nullptr ? file->text() : QString("<no file field>");
        dialog->reject();
    });
    watcher.start(0);
    EXPECT_EQ(platform::ChoosePrinter(nullptr, proposal), nullptr);  // cancelled: no printer
    return shown;
}

// Printed to a file, the results go where the caller proposes; with no proposal the dialog keeps
// its own, never an empty name.
TEST(PrintDialog, ProposesTheCallersFileOrKeepsItsOwn)
{
    const std::optional<QString> own = proposedFile({});
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->isEmpty());
    const std::filesystem::path pdf = "/home/engineer/Linkwright data/US44010123-2027-01-04.pdf";
    EXPECT_EQ(proposedFile(pdf), QString::fromStdString(pdf.string()));
}

}  // namespace
