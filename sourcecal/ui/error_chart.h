#pragma once

#include "sourcecal/run_window.h"

#include <QWidget>

class QChart;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace sourcecal {

// The level error of a run against frequency, drawn as the points arrive: the first and the
// second acquisition pass and the verification, with the limit the points are judged against.
class ErrorChart : public QWidget {
    Q_OBJECT
public:
    explicit ErrorChart(QWidget* parent = nullptr);

    void add(PlotSeries series, double megahertz, double errorDb, double limitDb);
    void clear();
    // The number of points shown and the half-height of the error scale, for tests.
    int points() const;
    double scale() const;

private:
    void setLimit(double limitDb);
    void fitScale();

    QChart* chart_;
    QScatterSeries* series_[3];
    QLineSeries* upperLimit_;
    QLineSeries* lowerLimit_;
    QValueAxis* frequencyAxis_;
    QValueAxis* errorAxis_;
    double limit_ = 0;
    double largest_ = 0;  // the largest error shown, either sign
};

}  // namespace sourcecal
