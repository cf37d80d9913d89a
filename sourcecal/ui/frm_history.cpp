#include "sourcecal/ui/frm_history.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sourcecal {
namespace {

constexpr double kLowestMHz = 300;
constexpr double kHighestMHz = 2800;

}  // namespace

frmHistory::frmHistory(std::filesystem::path dataFolder, std::string serial, QWidget* parent)
    : QWidget(parent, Qt::Window),
      dataFolder_(std::move(dataFolder)),
      serial_(std::move(serial)),
      cboSource_(new QComboBox),
      cboPort_(new QComboBox),
      chart_(new QChart),
      lblProblems_(new QLabel)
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

    connect(cboSource_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(cboPort_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    reload();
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
    lblProblems_->setText(QString::fromStdString(problems));
}

}  // namespace sourcecal
