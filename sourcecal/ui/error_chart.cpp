/*
 * Draws the errors of a run against frequency as three point series between two dashed limit
 * lines. Each point comes in through add, which first brings the limit lines up to date and then
 * widens the error axis if the point is the largest error so far. limit_ and largest_ together
 * determine the scale, so a change of either is followed by fitScale. clear removes the points but
 * keeps the limit.
 */
#include "sourcecal/ui/error_chart.h"

#include "sourcecal/chart_scale.h"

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
    // The names and colours must stay in the order of PlotSeries, because add uses the enum's
    // value as the index into series_.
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
    // One legend entry stands for both limit lines. The marker exists only once the series is in
    // the chart, so this has to follow addSeries.
    chart_->legend()->markers(lowerLimit_).front()->setVisible(false);
    frequencyAxis_->setTitleText("Frequency (MHz)");
    frequencyAxis_->setRange(kChartLowestMHz, kChartHighestMHz);
    frequencyAxis_->setLabelFormat("%d");
    errorAxis_->setTitleText("Error (dB)");
    // Seven ticks on a range symmetrical about 0 put the middle one on 0: a range of -3 to 3 is
    // marked in steps of 1.
    errorAxis_->setTickCount(7);
    errorAxis_->setLabelFormat("%g");
    chart_->addAxis(frequencyAxis_, Qt::AlignBottom);
    chart_->addAxis(errorAxis_, Qt::AlignLeft);
    // A series can be attached only to an axis the chart already has, so the axes are added first.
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
    // add calls this for every point, and an unchanged limit needs no new lines or scale.
    if (limitDb == limit_)
        return;
    limit_ = limitDb;
    upperLimit_->replace({QPointF(kChartLowestMHz, limitDb), QPointF(kChartHighestMHz, limitDb)});
    lowerLimit_->replace({QPointF(kChartLowestMHz, -limitDb), QPointF(kChartHighestMHz, -limitDb)});
    // The check after a calibration is judged against a tighter limit than the passes before
    // it; the legend says which one the lines are.
    upperLimit_->setName(QString("Limit \u00B1%1 dB").arg(limitDb));
    fitScale();
}

// With a limit of 2 dB and a largest error of 1 dB, the limit decides: 3 against 1.2. An error of
// 3 dB gives 3.6 instead, before rounding.
void ErrorChart::fitScale()
{
    // A point beyond the scale widens it, so a failure is seen, not clipped.
    const double half = RoundChartHalfRange(std::max(limit_ * 1.5, largest_ * 1.2));
    errorAxis_->setRange(-half, half);
}

void ErrorChart::add(PlotSeries series, double megahertz, double errorDb, double limitDb)
{
    setLimit(limitDb);
    series_[static_cast<int>(series)]->append(megahertz, errorDb);
    // The size counts, not the sign, since the axis reaches equally far both ways.
    if (std::fabs(errorDb) > largest_) {
        largest_ = std::fabs(errorDb);
        fitScale();
    }
}

void ErrorChart::clear()
{
    for (QScatterSeries* series : series_)
        series->clear();
    // Without this reset, the largest error of the removed points would keep the scale wide.
    largest_ = 0;
    fitScale();
}

int ErrorChart::points() const
{
    int count = 0;
    for (const QScatterSeries* series : series_)
        count += static_cast<int>(series->count());
    return count;
}

double ErrorChart::scale() const
{
    // The axis runs from -half to half, so its maximum is the half range.
    return errorAxis_->max();
}

}  // namespace sourcecal
