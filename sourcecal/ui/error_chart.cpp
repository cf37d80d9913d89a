#include "sourcecal/ui/error_chart.h"

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sourcecal {
namespace {

constexpr double kLowestMHz = 300;
constexpr double kHighestMHz = 2800;

}  // namespace

ErrorChart::ErrorChart(QWidget* parent)
    : QWidget(parent),
      chart_(new QChart),
      upperLimit_(new QLineSeries),
      lowerLimit_(new QLineSeries),
      frequencyAxis_(new QValueAxis),
      errorAxis_(new QValueAxis)
{
    const char* names[] = {"0 dB attenuation", "10 dB attenuation", "Verification"};
    const QColor colours[] = {QColor(0, 90, 200), QColor(0, 160, 90), QColor(200, 60, 0)};
    for (int i = 0; i < 3; ++i) {
        series_[i] = new QScatterSeries;
        series_[i]->setName(names[i]);
        series_[i]->setMarkerSize(7);
        series_[i]->setColor(colours[i]);
        chart_->addSeries(series_[i]);
    }
    for (QLineSeries* limit : {upperLimit_, lowerLimit_}) {
        limit->setPen(QPen(Qt::red, 1, Qt::DashLine));
        chart_->addSeries(limit);
    }
    upperLimit_->setName("Limit");
    chart_->legend()->markers(lowerLimit_).front()->setVisible(false);
    frequencyAxis_->setTitleText("Frequency (MHz)");
    frequencyAxis_->setRange(kLowestMHz, kHighestMHz);
    frequencyAxis_->setLabelFormat("%d");
    errorAxis_->setTitleText("Error (dB)");
    chart_->addAxis(frequencyAxis_, Qt::AlignBottom);
    chart_->addAxis(errorAxis_, Qt::AlignLeft);
    for (QAbstractSeries* series : chart_->series()) {
        series->attachAxis(frequencyAxis_);
        series->attachAxis(errorAxis_);
    }
    setLimit(2.0);
    auto* view = new QChartView(chart_);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(420, 260);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
}

void ErrorChart::setLimit(double limitDb)
{
    if (limitDb == limit_)
        return;
    limit_ = limitDb;
    upperLimit_->replace({QPointF(kLowestMHz, limitDb), QPointF(kHighestMHz, limitDb)});
    lowerLimit_->replace({QPointF(kLowestMHz, -limitDb), QPointF(kHighestMHz, -limitDb)});
    errorAxis_->setRange(-limitDb * 1.5, limitDb * 1.5);
}

void ErrorChart::add(PlotSeries series, double megahertz, double errorDb, double limitDb)
{
    setLimit(limitDb);
    series_[static_cast<int>(series)]->append(megahertz, errorDb);
    // A point beyond the scale widens it, so a failure is seen, not clipped.
    if (std::fabs(errorDb) > errorAxis_->max())
        errorAxis_->setRange(-std::fabs(errorDb) * 1.2, std::fabs(errorDb) * 1.2);
}

void ErrorChart::clear()
{
    for (QScatterSeries* series : series_)
        series->clear();
}

int ErrorChart::points() const
{
    int count = 0;
    for (const QScatterSeries* series : series_)
        count += static_cast<int>(series->count());
    return count;
}

}  // namespace sourcecal
