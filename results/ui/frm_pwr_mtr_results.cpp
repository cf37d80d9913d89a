/*
 * Fills the file selector with the reports that ListReports finds in the data folder and opens a
 * viewer on the row that is clicked. An item carries two strings: the padded line the user reads
 * and, under kEntryRole, the plain entry text the viewer takes apart. The viewer gets the services
 * with refreshFileList pointing back here, so a deletion or conversion there rebuilds this list.
 */
#include "results/ui/frm_pwr_mtr_results.h"

#include "platform/ui/fixed_pitch_font.h"
#include "results/results_folder.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace results {
namespace {

// Where an item keeps its entry (the file name, with the star), which the viewer opens.
constexpr int kEntryRole = Qt::UserRole;

}  // namespace

frmPwrMtrResults::frmPwrMtrResults(frmViewer::Services services, std::filesystem::path dataFolder, QWidget* parent)
    : QDialog(parent), services_(std::move(services)), dataFolder_(std::move(dataFolder)), lst1_(new QListWidget)
{
    setWindowTitle("File Selector");
    // Replaces the caller's refreshFileList, and must be set before openViewer passes services_
    // on. The viewers are children of this dialog, so the captured pointer serves them for as long
    // as they live.
    services_.refreshFileList = [this] { RefreshFileList(); };
    std::error_code ignored;
    // With the error_code overload a folder that cannot be made does not throw out of the
    // constructor.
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
    // The names, dates and kinds stand in columns.
    lst1_->setFont(platform::FixedPitchFont());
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
    resize(640, 480);
    RefreshFileList();
}

void frmPwrMtrResults::RefreshFileList()
{
    lst1_->clear();
    const std::vector<ReportEntry> reports = ListReports(dataFolder_);
    // The widest entry must be known before the first line is formatted: entries of 12 and 15
    // characters both get lines made for a width of 15.
    std::size_t entryWidth = 0;
    for (const ReportEntry& report : reports)
        entryWidth = std::max(entryWidth, report.listText().size());
    for (const ReportEntry& report : reports) {
        auto* item = new QListWidgetItem(QString::fromStdString(ReportListLine(report, entryWidth)), lst1_);
        item->setData(kEntryRole, QString::fromStdString(report.listText()));
    }
}

std::string frmPwrMtrResults::entry(int row) const
{
    // item() gives null for a row outside the list, -1 included, and the entry is then empty.
    const QListWidgetItem* item = lst1_->item(row);
    return item == nullptr ? std::string() : item->data(kEntryRole).toString().toStdString();
}

frmViewer* frmPwrMtrResults::openViewer(int row)
{
    QListWidgetItem* item = lst1_->item(row);
    if (item == nullptr)
        return nullptr;
    // open() returns at once, and the viewer deletes itself when closed, so the returned pointer
    // is good only until then.
    auto* viewer = new frmViewer(services_, dataFolder_, entry(row), this);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->open();
    return viewer;
}

}  // namespace results
