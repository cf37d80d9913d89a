/*
 * Shows what has been recorded for one test set, as a chart of level errors for the chosen source
 * and port and as a table of all its runs. reloadRuns() is the full refresh: it reads the records,
 * rebuilds listed_, fills the table and ends with reload(), which redraws only the chart and the
 * problem text. Table row n is listed_[n], which in turn points into calibrations_ or runRecords_,
 * so these must change together. Export and printing both start from the selected row and find
 * their record along that path.
 */
#include "sourcecal/ui/frm_history.h"

#include "platform/atomic_file.h"
#include "results/record_csv.h"
#include "results/record_files.h"
#include "sourcecal/calibration_certificate.h"
#include "sourcecal/chart_scale.h"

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

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

// register_ is built from the member dataFolder_, since the parameter of the same purpose has been
// moved from by then. This relies on dataFolder_ being declared before register_.
frmHistory::frmHistory(std::filesystem::path dataFolder, std::string serial, platform::UncertaintySettings uncertainty,
                       QWidget* parent)
    : QWidget(parent, Qt::Window),
      dataFolder_(std::move(dataFolder)),
      serial_(std::move(serial)),
      uncertainty_(std::move(uncertainty)),
      cboSource_(new QComboBox),
      cboPort_(new QComboBox),
      chart_(new QChart),
      lblProblems_(new QLabel),
      tblRuns_(new QTableWidget(0, 5)),
      cmdExport_(new QPushButton("&Export CSV...")),
      cmdCertificate_(new QPushButton("Print &Certificate...")),
      register_(dataFolder_)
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
    tblRuns_->setHorizontalHeaderLabels({"Started", "Run", "Points", "Verdict", "Certificates"});
    tblRuns_->horizontalHeader()->setStretchLastSection(true);
    tblRuns_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblRuns_->setSelectionMode(QAbstractItemView::SingleSelection);
    tblRuns_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblRuns_->setMinimumHeight(140);
    cmdExport_->setObjectName("cmdExport");
    cmdExport_->setEnabled(false);
    cmdCertificate_->setObjectName("cmdCertificate");
    cmdCertificate_->setEnabled(false);
    cmdCertificate_->setVisible(false);
    auto* runButtons = new QHBoxLayout;
    runButtons->addStretch();
    runButtons->addWidget(cmdCertificate_);
    runButtons->addWidget(cmdExport_);
    layout->addWidget(new QLabel("Calibrations and verification runs"));
    layout->addWidget(tblRuns_);
    layout->addLayout(runButtons);
    // The save dialog returns an empty name when it is cancelled, which becomes "nothing chosen".
    // setExportChooser() replaces this function, so an export can run without a dialog.
    chooseExportFile_ = [this](const std::string& suggested) -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getSaveFileName(this, "Export Run Record", q(suggested), "CSV files (*.csv)");
        if (file.isEmpty())
            return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    // Both buttons act on the selected row, so they are enabled only while there is one.
    connect(tblRuns_, &QTableWidget::itemSelectionChanged, this, [this] {
        const std::optional<Listed> row = selected();
        cmdExport_->setEnabled(row.has_value());
        cmdCertificate_->setEnabled(row.has_value());
    });
    connect(cmdExport_, &QPushButton::clicked, this, [this] { exportSelected(); });
    connect(cmdCertificate_, &QPushButton::clicked, this, [this] { printSelected(); });

    // Connected after the boxes have been filled, because adding the first items changes the
    // current index and would draw the chart too early. The call to reloadRuns() below draws it
    // once.
    connect(cboSource_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(cboPort_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    reloadRuns();
}

// Any source other than 2 is shown as source 1. The port has to match an entry of the box exactly;
// the box is not editable, so an unknown name leaves its choice unchanged.
void frmHistory::showRuns(int source, const std::string& port)
{
    // With signals blocked, changing the two boxes does not redraw the chart for a half-changed
    // pair of source and port. reloadRuns() draws it once both are set.
    const QSignalBlocker sourceBlocked(cboSource_);
    const QSignalBlocker portBlocked(cboPort_);
    cboSource_->setCurrentIndex(source == 2 ? 1 : 0);
    cboPort_->setCurrentText(QString::fromStdString(port));
    // Runs made since the window was last shown are listed too.
    reloadRuns();
    show();
    raise();
}

void frmHistory::reload()
{
    // Removing the series also deletes them, and it comes first so that none is still attached to
    // an axis deleted below.
    chart_->removeAllSeries();
    // Taking an axis off the chart hands it back to us.
    for (QAbstractAxis* axis : chart_->axes()) {
        // axes() returned a list of its own, so taking axes off the chart does not disturb the
        // loop.
        chart_->removeAxis(axis);
        delete axis;
    }
    // The boxes count from 0 and sources from 1, so the first entry asks for source 1.
    const int source = cboSource_->currentIndex() + 1;
    const std::string port = cboPort_->currentText().toStdString();
    // Read from the data folder on each redraw, apart from the calibrations_ behind the table,
    // with kRunsShown as the number of runs wanted.
    const RecordHistory history = ReadHistory(dataFolder_, serial_, source, port, kRunsShown);

    auto* frequency = new QValueAxis;
    frequency->setTitleText("Frequency (MHz)");
    frequency->setRange(kChartLowestMHz, kChartHighestMHz);
    frequency->setLabelFormat("%d");
    auto* error = new QValueAxis;
    error->setTitleText("Error (dB)");
    // Seven ticks make six equal steps, and as the range is symmetric the middle tick falls on 0
    // dB. At the smallest range, -0.6 to 0.6, the ticks are 0.2 dB apart.
    error->setTickCount(7);
    chart_->addAxis(frequency, Qt::AlignBottom);
    chart_->addAxis(error, Qt::AlignLeft);

    // The starting value keeps the scale from shrinking below 0.6 dB either way, so tiny errors
    // are not blown up and an empty chart still has a valid range.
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
        // A series can be attached only to axes of the chart it belongs to, so it is added first;
        // the axes were added above.
        chart_->addSeries(run);
        run->attachAxis(frequency);
        run->attachAxis(error);
        // Runs may have been judged against different limits; the widest one is drawn. Limits of
        // 1.0 and 1.5 dB give lines at 1.5 and -1.5.
        limit = std::max(limit, record.acquisitionLimitDb);
    }
    // Stays 0 when no run was read or none carries a positive limit, and then no limit lines are
    // drawn.
    if (limit > 0) {
        for (const double level : {limit, -limit}) {
            auto* line = new QLineSeries;
            line->setPen(QPen(Qt::red, 1, Qt::DashLine));
            line->append({QPointF(kChartLowestMHz, level), QPointF(kChartHighestMHz, level)});
            line->setName("Limit");
            chart_->addSeries(line);
            line->attachAxis(frequency);
            line->attachAxis(error);
            // Both lines are named "Limit", so the lower one's legend entry is hidden and the name
            // appears once.
            if (level < 0)
                chart_->legend()->markers(line).front()->setVisible(false);
        }
        // Counts the limit as if it were an error, so its lines stay inside the plot. With errors
        // up to 0.7 and a limit of 1.0 the scale runs from -1.2 to 1.2.
        largest = std::max(largest, limit);
    }
    error->setRange(-largest * 1.2, largest * 1.2);

    // Starts with the note about an empty chart, if there is one, and adds each read error on a
    // line of its own. Setting the label also replaces any export message left there.
    std::string problems;
    if (history.records.empty())
        problems = "No calibration of " + cboSource_->currentText().toStdString() + ", " + port +
                   " has been recorded for test set " + serial_ + ".";
    // The chart's unreadable files are among the test set's, named once.
    for (const std::string& problem : recordErrors_)
        problems += (problems.empty() ? "" : "\n") + problem;
    lblProblems_->setText(QString::fromStdString(problems));
}

void frmHistory::setCertificatePrinting(results::CertificatePrinting* printing)
{
    printing_ = printing;
    cmdCertificate_->setVisible(printing != nullptr);
}

void frmHistory::reloadRuns()
{
    RecordHistory calibrations = ReadAllRecords(dataFolder_, serial_);
    calibrations_ = std::move(calibrations.records);
    results::RunRecordHistory runs = results::ReadRunRecords(dataFolder_, serial_);
    runRecords_ = std::move(runs.records);
    recordErrors_ = std::move(calibrations.errors);
    // Errors of both kinds of record go into one list, which reload() shows whichever source and
    // port are chosen.
    recordErrors_.insert(recordErrors_.end(), runs.errors.begin(), runs.errors.end());

    // The entries are positions in the two vectors just replaced, so the old ones mean nothing any
    // more.
    listed_.clear();
    for (std::size_t i = 0; i < calibrations_.size(); ++i)
        listed_.push_back({true, i});
    for (std::size_t i = 0; i < runRecords_.size(); ++i)
        listed_.push_back({false, i});
    // Start times are compared as text, which follows time only while they are written year first
    // and with equal width. The sort is stable, so a calibration stays ahead of another run with
    // the same start.
    const auto started = [this](const Listed& l) {
        return l.calibration ? calibrations_[l.index].started : runRecords_[l.index].started;
    };
    // The newest first.
    std::stable_sort(listed_.begin(), listed_.end(),
                     [&started](const Listed& a, const Listed& b) { return started(a) > started(b); });
    tblRuns_->setRowCount(static_cast<int>(listed_.size()));
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        const Listed& l = listed_[i];
        std::string when = started(l);
        std::replace(when.begin(), when.end(), 'T', ' ');
        std::string title;
        std::size_t points = 0;
        std::string verdict;
        if (l.calibration) {
            const CalibrationRecord& r = calibrations_[l.index];
            title = CalibrationRunTitle(r);
            // For a calibration the table counts the verification points, not the found errors
            // that the chart draws.
            points = r.verification.size();
            verdict = r.verdict;
        } else {
            const results::RunRecord& r = runRecords_[l.index];
            title = results::RunKindTitle(r.kind);
            points = r.points.size();
            verdict = r.verdict;
        }
        const auto row = static_cast<int>(i);
        // The table owns its items and deletes the one a cell held before, so refilling the rows
        // leaks nothing.
        tblRuns_->setItem(row, 0, new QTableWidgetItem(q(when)));
        tblRuns_->setItem(row, 1, new QTableWidgetItem(q(title)));
        tblRuns_->setItem(row, 2, new QTableWidgetItem(QString::number(points)));
        tblRuns_->setItem(row, 3, new QTableWidgetItem(q(verdict)));
        tblRuns_->setItem(row, 4, new QTableWidgetItem(q(results::CertificatesText(register_.issuedFor(runKey(l))))));
    }
    // Comes last because the problem text needs the recordErrors_ gathered above.
    reload();
}

// Selecting a row selects each of its cells, and the first is enough to tell the row. at() throws
// if the table and listed_ are ever out of step.
std::optional<frmHistory::Listed> frmHistory::selected() const
{
    const QList<QTableWidgetItem*> items = tblRuns_->selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    return listed_.at(static_cast<std::size_t>(items.front()->row()));
}

void frmHistory::exportSelected()
{
    const std::optional<Listed> row = selected();
    if (!row)
        return;
    const std::vector<results::IssuedCertificate> issued = register_.issuedFor(runKey(*row));
    // The last certificate in the register's list is the one exported with the run; a run without
    // any is exported with none.
    const std::optional<results::IssuedCertificate> current =
        issued.empty() ? std::nullopt : std::optional<results::IssuedCertificate>(issued.back());
    const std::string started = row->calibration ? calibrations_.at(row->index).started
                                                 : runRecords_.at(row->index).started;
    const std::optional<std::filesystem::path> file =
        chooseExportFile_(serial_ + "-" + results::RecordFileStamp(started) + ".csv");
    if (!file)
        return;
    const std::string csv = row->calibration
                                ? CalibrationRecordCsv(calibrations_.at(row->index), current, uncertainty_)
                                : results::RunRecordCsv(runRecords_.at(row->index), current, uncertainty_);
    // The outcome stays in the label until the next reload() writes over it, for example when
    // another source is chosen.
    const platform::WriteResult written = platform::ReplaceFile(*file, csv);
    // Said where the history says what it could not read, so nothing stops the window.
    lblProblems_->setText(q(written ? "Exported to " + file->string() + "."
                                    : file->string() + " could not be written: " + written.error + "."));
}

void frmHistory::printSelected()
{
    const std::optional<Listed> row = selected();
    if (!row || printing_ == nullptr)
        return;
    // The subject is built before the refresh, which replaces the records and the positions that
    // the row refers to.
    printing_->print(subject(*row));
    // Lists the runs again so that the Certificates column takes in one just issued. This happens
    // whatever came of the printing.
    reloadRuns();
}

// The key ties a run to its certificates, both for the table column and for the export. For a
// calibration it is made of serial number, start and title, so changing how the title is formed
// would lose certificates issued under the old key.
std::string frmHistory::runKey(const Listed& row) const
{
    if (!row.calibration)
        return results::RunSubject(runRecords_.at(row.index)).run;
    const CalibrationRecord& r = calibrations_.at(row.index);
    return results::RunKey(r.testSetSerial, r.started, CalibrationRunTitle(r));
}

// The index alone is ambiguous, since the same number can be valid in both vectors; the
// calibration flag has to decide which one is read.
results::CertificateSubject frmHistory::subject(const Listed& row) const
{
    return row.calibration ? CalibrationSubject(dataFolder_, calibrations_.at(row.index))
                           : results::RunSubject(runRecords_.at(row.index));
}

}  // namespace sourcecal
