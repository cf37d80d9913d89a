#include "sourcecal/ui/frm_history.h"

#include "platform/atomic_file.h"
#include "results/record_files.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sourcecal {
namespace {

constexpr double kLowestMHz = 300;
constexpr double kHighestMHz = 2800;

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

frmHistory::frmHistory(std::filesystem::path dataFolder, std::string serial, QWidget* parent)
    : QWidget(parent, Qt::Window),
      dataFolder_(std::move(dataFolder)),
      serial_(std::move(serial)),
      cboSource_(new QComboBox),
      cboPort_(new QComboBox),
      chart_(new QChart),
      lblProblems_(new QLabel),
      tblRuns_(new QTableWidget(0, 4)),
      cmdExport_(new QPushButton("&Export CSV..."))
{
    setWindowTitle(QString::fromStdString("Calibration History - " + serial_));
    cboSource_->setObjectName("cboSource");
    cboSource_->addItems({"RF Source 1", "RF Source 2"});
    cboPort_->setObjectName("cboPort");
    cboPort_->addItems({"RF IN/OUT", "RF OUT ONLY"});
    lblProblems_->setObjectName("lblProblems");
    lblProblems_->setWordWrap(true);
    chart_->setTitle("Level error found at 0 dB attenuation");

    auto* choices = new QHBoxLayout;
    choices->addWidget(cboSource_);
    choices->addWidget(cboPort_);
    choices->addStretch();
    auto* view = new QChartView(chart_);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(560, 340);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(view);
    layout->addWidget(lblProblems_);
    tblRuns_->setObjectName("tblRuns");
    tblRuns_->setHorizontalHeaderLabels({"Started", "Run", "Points", "Verdict"});
    tblRuns_->horizontalHeader()->setStretchLastSection(true);
    tblRuns_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblRuns_->setSelectionMode(QAbstractItemView::SingleSelection);
    tblRuns_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblRuns_->setMinimumHeight(140);
    cmdExport_->setObjectName("cmdExport");
    cmdExport_->setEnabled(false);
    auto* runButtons = new QHBoxLayout;
    runButtons->addStretch();
    runButtons->addWidget(cmdExport_);
    layout->addWidget(new QLabel("Verification runs"));
    layout->addWidget(tblRuns_);
    layout->addLayout(runButtons);
    chooseExportFile_ = [this](const std::string& suggested) -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getSaveFileName(this, "Export Run Record", q(suggested), "CSV files (*.csv)");
        if (file.isEmpty())
            return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    connect(tblRuns_, &QTableWidget::itemSelectionChanged, this,
            [this] { cmdExport_->setEnabled(!tblRuns_->selectedItems().isEmpty()); });
    connect(cmdExport_, &QPushButton::clicked, this, [this] { exportSelected(); });

    connect(cboSource_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(cboPort_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    reload();
    reloadRuns();
}

void frmHistory::showRuns(int source, const std::string& port)
{
    const QSignalBlocker sourceBlocked(cboSource_);
    const QSignalBlocker portBlocked(cboPort_);
    cboSource_->setCurrentIndex(source == 2 ? 1 : 0);
    cboPort_->setCurrentText(QString::fromStdString(port));
    reload();
    show();
    raise();
}

void frmHistory::reload()
{
    chart_->removeAllSeries();
    // Taking an axis off the chart hands it back to us.
    for (QAbstractAxis* axis : chart_->axes()) {
        chart_->removeAxis(axis);
        delete axis;
    }
    const int source = cboSource_->currentIndex() + 1;
    const std::string port = cboPort_->currentText().toStdString();
    const RecordHistory history = ReadHistory(dataFolder_, serial_, source, port, kRunsShown);

    auto* frequency = new QValueAxis;
    frequency->setTitleText("Frequency (MHz)");
    frequency->setRange(kLowestMHz, kHighestMHz);
    frequency->setLabelFormat("%d");
    auto* error = new QValueAxis;
    error->setTitleText("Error (dB)");
    error->setTickCount(7);
    chart_->addAxis(frequency, Qt::AlignBottom);
    chart_->addAxis(error, Qt::AlignLeft);

    double largest = 0.5;
    double limit = 0;
    for (const CalibrationRecord& record : history.records) {
        auto* run = new QLineSeries;
        std::string started = record.started;
        std::replace(started.begin(), started.end(), 'T', ' ');
        run->setName(QString::fromStdString(started + " " + record.verdict));
        for (const auto& [megahertz, errorDb] : record.foundErrors()) {
            run->append(megahertz, errorDb);
            largest = std::max(largest, std::fabs(errorDb));
        }
        chart_->addSeries(run);
        run->attachAxis(frequency);
        run->attachAxis(error);
        limit = std::max(limit, record.acquisitionLimitDb);
    }
    if (limit > 0) {
        for (const double level : {limit, -limit}) {
            auto* line = new QLineSeries;
            line->setPen(QPen(Qt::red, 1, Qt::DashLine));
            line->append({QPointF(kLowestMHz, level), QPointF(kHighestMHz, level)});
            line->setName("Limit");
            chart_->addSeries(line);
            line->attachAxis(frequency);
            line->attachAxis(error);
            if (level < 0)
                chart_->legend()->markers(line).front()->setVisible(false);
        }
        largest = std::max(largest, limit);
    }
    error->setRange(-largest * 1.2, largest * 1.2);

    std::string problems;
    if (history.records.empty())
        problems = "No calibration of " + cboSource_->currentText().toStdString() + ", " + port +
                   " has been recorded for test set " + serial_ + ".";
    for (const std::string& problem : history.errors)
        problems += (problems.empty() ? "" : "\n") + problem;
    for (const std::string& problem : runErrors_)
        problems += (problems.empty() ? "" : "\n") + problem;
    lblProblems_->setText(QString::fromStdString(problems));
}

void frmHistory::reloadRuns()
{
    results::RunRecordHistory history = results::ReadRunRecords(dataFolder_, serial_);
    runRecords_ = std::move(history.records);
    runErrors_ = std::move(history.errors);
    tblRuns_->setRowCount(static_cast<int>(runRecords_.size()));
    // The newest first.
    for (std::size_t i = 0; i < runRecords_.size(); ++i) {
        const results::RunRecord& record = runRecords_[runRecords_.size() - 1 - i];
        std::string started = record.started;
        std::replace(started.begin(), started.end(), 'T', ' ');
        const auto row = static_cast<int>(i);
        tblRuns_->setItem(row, 0, new QTableWidgetItem(q(started)));
        tblRuns_->setItem(row, 1, new QTableWidgetItem(q(results::RunKindTitle(record.kind))));
        tblRuns_->setItem(row, 2, new QTableWidgetItem(QString::number(record.points.size())));
        tblRuns_->setItem(row, 3, new QTableWidgetItem(q(record.verdict)));
    }
    reload();
}

void frmHistory::exportSelected()
{
    const QList<QTableWidgetItem*> selected = tblRuns_->selectedItems();
    if (selected.isEmpty())
        return;
    const auto row = static_cast<std::size_t>(selected.front()->row());
    const results::RunRecord& record = runRecords_.at(runRecords_.size() - 1 - row);
    const std::optional<std::filesystem::path> file =
        chooseExportFile_(serial_ + "-" + results::RecordFileStamp(record.started) + ".csv");
    if (!file)
        return;
    const platform::WriteResult written = platform::ReplaceFile(*file, results::RunRecordCsv(record));
    // Said where the history says what it could not read, so nothing stops the window.
    lblProblems_->setText(q(written ? "Exported to " + file->string() + "."
                                    : file->string() + " could not be written: " + written.error + "."));
}

}  // namespace sourcecal
