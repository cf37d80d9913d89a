/*
 * Lists the reports of the data folder and opens the clicked one in a viewer. The constructor puts
 * its own RefreshFileList into services_ before any viewer is given them, so that a viewer can
 * bring this list up to date. The text of a row is what names the report to the viewer.
 */
#include "results/ui/frm_pwr_mtr_results.h"

#include "results/results_folder.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace results {

frmPwrMtrResults::frmPwrMtrResults(frmViewer::Services services, std::filesystem::path dataFolder, QWidget* parent)
    : QDialog(parent), services_(std::move(services)), dataFolder_(std::move(dataFolder)), lst1_(new QListWidget)
{
    setWindowTitle("File Selector");
    // Replaces any function the caller had set. It holds `this`, so it may be called only while
    // the selector exists.
    services_.refreshFileList = [this] { RefreshFileList(); };
    // A folder that is already there is no error, and one that cannot be made does not stop the
    // window from opening.
    std::error_code ignored;
    std::filesystem::create_directories(dataFolder_, ignored);

    auto* hint = new QLabel("Select a file to view, print, or convert to a .csv file. A * indicates that a "
                            "corresponding .csv file already exists.");
    hint->setObjectName("Label1");
    hint->setWordWrap(true);
    auto* title = new QLabel("Files");
    title->setObjectName("Label2");
    auto* directory = new QLabel(QString::fromStdString("Directory:\n" + dataFolder_.string()));
    directory->setObjectName("lblDirectory");
    lst1_->setObjectName("lst1");
    auto* back = new QPushButton("&Back");
    back->setObjectName("cmdBack");
    back->setToolTip("Goes back to the Task Selector");
    connect(back, &QPushButton::clicked, this, &QDialog::close);
    connect(lst1_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { openViewer(lst1_->row(item)); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(title);
    layout->addWidget(lst1_);
    layout->addWidget(directory);
    layout->addWidget(back, 0, Qt::AlignRight);
    resize(460, 480);
    RefreshFileList();
}

void frmPwrMtrResults::RefreshFileList()
{
    // Clearing deletes the items, so no item pointer may be kept across a refresh.
    lst1_->clear();
    for (const ReportEntry& report : ListReports(dataFolder_))
        lst1_->addItem(QString::fromStdString(report.listText()));
}

frmViewer* frmPwrMtrResults::openViewer(int row)
{
    QListWidgetItem* item = lst1_->item(row);
    // The list gives null for a row outside it, and the caller then gets null as well.
    if (item == nullptr)
        return nullptr;
    auto* viewer = new frmViewer(services_, dataFolder_, item->text().toStdString(), this);
    // The viewer deletes itself once closed, so the returned pointer is good only until then.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->open();
    return viewer;
}

}  // namespace results
