/*
 * Builds the about box once, in its constructor, from fixed texts, the logo, the program version
 * and the folder paths. ShowAboutBox opens it without blocking and leaves it to delete itself,
 * since no pointer to it is kept.
 */
#include "shell/ui/frm_about.h"

#include "shell/ui/picture.h"
#include "platform/program_folders.h"
#include "platform/version_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace shell {
namespace {

// The label starts without a parent; the dialog's layout adopts it, and the dialog then deletes
// it.
QLabel* label(const char* objectName, const QString& text)
{
    auto* l = new QLabel(text);
    l->setObjectName(objectName);
    return l;
}

}  // namespace

frmAbout::frmAbout(const std::filesystem::path& programFolder, const std::filesystem::path& dataFolder,
                   QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("About Linkwright");
    auto* image = label("Image1", {});
    // When the logo is missing the pixmap is null: the label stays empty and the box still opens.
    image->setPixmap(LoadPicture(programFolder / "Help" / "logo.svg", this));
    auto* title = label("lblTitle", "Linkwright");
    QFont titleFont = title->font();
    // Scales the font size the style chose instead of fixing one, so 10 points become 18.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* disclaimer = label(
        "lblDisclaimer",
        "This program is provided for the service of T530 test sets by trained personnel. It is supplied as is, "
        "without warranty of any kind, express or implied, including fitness for a particular purpose. Use it "
        "only as the service documentation describes; the results are valid only with calibrated power meters, "
        "sensors and signal generators.");
    // Without wrapping, the whole paragraph would ask for the width of a single line.
    disclaimer->setWordWrap(true);
    auto* ok = new QPushButton("OK");
    ok->setObjectName("cmdOK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    // The logo spans the three rows of title, version and description; the longer texts below it
    // span both columns.
    layout->addWidget(image, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(title, 0, 1);
    layout->addWidget(label("lblVersion", QString::fromStdString("Version: " + platform::ProgramVersionText())), 1, 1);
    layout->addWidget(label("lblDescription", "Software for verifying T530 Vantor Instruments.        "), 2, 1);
    layout->addWidget(disclaimer, 3, 0, 1, 2);
    // Where the engineer finds what the programs wrote, and what they were delivered with.
    // The logs lie beside the data folder, in the same writable folder.
    auto* where = label("lblFolders", QString::fromStdString(
                                          "Your reports and records: " + dataFolder.string() + "\nYour logs: " +
                                          platform::LogsFolder(dataFolder.parent_path()).string() +
                                          "\nProgram data: " + programFolder.string()));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(where, 4, 0, 1, 2);
    layout->addWidget(ok, 5, 1, Qt::AlignRight);
    setMinimumWidth(460);
}

void ShowAboutBox(const std::filesystem::path& programFolder, const std::filesystem::path& dataFolder)
{
    auto* about = new frmAbout(programFolder, dataFolder);
    // Closing frees the dialog, and so does OK, because accept() honours this attribute as well.
    // The pointer must not be used after that.
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
}

}  // namespace shell
