#include "results/ui/certificate_printer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace results {
namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

QFont font(double points, bool bold = false)
{
    QFont f("Sans Serif");
    f.setPointSizeF(points);
    f.setBold(bold);
    // No ligatures, so that a laboratory's system reading the PDF's text finds "Certificate" and
    // not a ligature in its place.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// One piece of a page: its height, and how it paints itself at a top edge.
struct Piece {
    double height = 0;
    std::function<void(QPainter&, double top)> paint;
};

class Layout {
public:
    Layout(QPainter& painter, const QRectF& page) : painter_(painter), page_(page) {}

    // The pieces that follow a table's headings on a new page start with those headings again.
    void add(Piece piece, const Piece* repeatedHeading = nullptr)
    {
        if (pages_.empty() || used_ + piece.height > usable()) {
            pages_.emplace_back();
            used_ = 0;
            if (repeatedHeading != nullptr) {
                pages_.back().push_back(*repeatedHeading);
                used_ += repeatedHeading->height;
            }
        }
        used_ += piece.height;
        pages_.back().push_back(std::move(piece));
    }

    void paint(const std::string& footer)
    {
        const auto count = static_cast<int>(pages_.size());
        for (int p = 0; p < count; ++p) {
            if (p > 0)
                printer().newPage();
            double top = page_.top();
            for (const Piece& piece : pages_[static_cast<std::size_t>(p)]) {
                piece.paint(painter_, top);
                top += piece.height;
            }
            painter_.setFont(font(7));
            painter_.setPen(Qt::black);
            const QRectF line(page_.left(), page_.bottom() - footerHeight(), page_.width(), footerHeight());
            painter_.drawLine(line.topLeft(), line.topRight());
            painter_.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, q(footer));
            painter_.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                              QString("Page %1 of %2").arg(p + 1).arg(count));
        }
    }

    QPainter& painter() { return painter_; }
    const QRectF& page() const { return page_; }
    double usable() const { return page_.height() - footerHeight(); }

private:
    double footerHeight() const { return QFontMetricsF(font(7), painter_.device()).height() * 2; }
    QPrinter& printer() { return static_cast<QPrinter&>(*painter_.device()); }

    QPainter& painter_;
    QRectF page_;
    std::vector<std::vector<Piece>> pages_;
    double used_ = 0;
};

Piece textPiece(Layout& layout, const std::string& text, const QFont& f, double spaceAfter = 0)
{
    const QRectF bounds = QFontMetricsF(f, layout.painter().device())
                              .boundingRect(QRectF(0, 0, layout.page().width(), 1e6), Qt::TextWordWrap, q(text));
    const double width = layout.page().width();
    const double left = layout.page().left();
    return {bounds.height() + spaceAfter, [text, f, width, left, h = bounds.height()](QPainter& p, double top) {
                p.setFont(f);
                p.setPen(Qt::black);
                p.drawText(QRectF(left, top, width, h), Qt::TextWordWrap, q(text));
            }};
}

// Column widths that fit the page: each column's widest text, scaled down together when too wide.
std::vector<double> columnWidths(Layout& layout, const CertificateTable& table, const QFont& f, const QFont& headingFont)
{
    const QFontMetricsF metrics(f, layout.painter().device());
    const QFontMetricsF headingMetrics(headingFont, layout.painter().device());
    const double padding = metrics.averageCharWidth() * 2;
    std::vector<double> widths(table.headings.size(), 0);
    for (std::size_t c = 0; c < widths.size(); ++c)
        widths[c] = headingMetrics.horizontalAdvance(q(table.headings[c])) + padding;
    for (const auto& row : table.rows)
        if (row.size() == widths.size())
            for (std::size_t c = 0; c < widths.size(); ++c)
                widths[c] = std::max(widths[c], metrics.horizontalAdvance(q(row[c])) + padding);
    double total = 0;
    for (double w : widths)
        total += w;
    const double scale = total > layout.page().width() ? layout.page().width() / total : 1.0;
    for (double& w : widths)
        w *= scale;
    return widths;
}

Piece rowPiece(Layout& layout, const std::vector<std::string>& cells, const std::vector<double>& widths, const QFont& f,
               bool heading)
{
    const double height = QFontMetricsF(f, layout.painter().device()).height() * 1.35;
    const double left = layout.page().left();
    const double width = layout.page().width();
    return {height, [=](QPainter& p, double top) {
                p.setFont(f);
                p.setPen(Qt::black);
                if (cells.size() == 1 && widths.size() > 1) {  // a block heading across the table
                    p.drawText(QRectF(left, top, width, height), Qt::AlignLeft | Qt::AlignVCenter, q(cells[0]));
                    return;
                }
                double x = left;
                for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
                    const QRectF cell(x, top, widths[c], height);
                    p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                               p.fontMetrics().elidedText(q(cells[c]), Qt::ElideRight, static_cast<int>(widths[c] - 4)));
                    x += widths[c];
                }
                if (heading)
                    p.drawLine(QPointF(left, top + height), QPointF(left + width, top + height));
            }};
}

void addTable(Layout& layout, const CertificateTable& table)
{
    const QFont body = font(7.5);
    const QFont bold = font(7.5, true);
    layout.add(textPiece(layout, table.title, font(10, true), 4));
    const std::vector<double> widths = columnWidths(layout, table, body, bold);
    const Piece headings = rowPiece(layout, table.headings, widths, bold, true);
    layout.add(headings);
    for (const auto& row : table.rows)
        layout.add(rowPiece(layout, row, widths, row.size() == 1 ? bold : body, false), &headings);
    layout.add({10, [](QPainter&, double) {}});
}

// Round steps for an axis: 1, 2 or 5 times a power of ten, about `ticks` of them over `span`.
double niceStep(double span, int ticks)
{
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power)
            return m * power;
    return 10 * power;
}

Piece plotPiece(Layout& layout, const CertificatePlot& plot)
{
    const double height = layout.page().height() * 0.32;
    const QRectF page = layout.page();
    return {height, [plot, height, page](QPainter& p, double top) {
                p.setFont(font(10, true));
                p.setPen(Qt::black);
                const double titleHeight = p.fontMetrics().height() * 1.4;
                p.drawText(QRectF(page.left(), top, page.width(), titleHeight), Qt::AlignLeft, q(plot.title));
                p.setFont(font(7));
                const double label = p.fontMetrics().height();
                const QRectF area(page.left() + label * 5, top + titleHeight, page.width() - label * 6,
                                  height - titleHeight - label * 3.5);
                double low = plot.points.front().first;
                double high = low;
                double largest = plot.limitDb;
                for (const auto& [mhz, db] : plot.points) {
                    low = std::min(low, mhz);
                    high = std::max(high, mhz);
                    largest = std::max(largest, std::fabs(db));
                }
                largest = std::max(largest * 1.2, 0.1);
                if (high - low < 1) {
                    low -= 50;
                    high += 50;
                }
                const auto x = [&](double mhz) { return area.left() + (mhz - low) / (high - low) * area.width(); };
                const auto y = [&](double db) { return area.center().y() - db / largest * area.height() / 2; };
                p.setPen(QPen(Qt::lightGray, 0));
                const double yStep = niceStep(2 * largest, 6);
                for (double v = -std::floor(largest / yStep) * yStep; v <= largest + 1e-9; v += yStep) {
                    p.drawLine(QPointF(area.left(), y(v)), QPointF(area.right(), y(v)));
                    p.setPen(Qt::black);
                    p.drawText(QRectF(page.left(), y(v) - label / 2, label * 4.6, label), Qt::AlignRight,
                               QString::number(v, 'g', 3));
                    p.setPen(QPen(Qt::lightGray, 0));
                }
                const double xStep = niceStep(high - low, 6);
                for (double v = std::ceil(low / xStep) * xStep; v <= high + 1e-9; v += xStep) {
                    p.drawLine(QPointF(x(v), area.top()), QPointF(x(v), area.bottom()));
                    p.setPen(Qt::black);
                    p.drawText(QRectF(x(v) - label * 3, area.bottom() + 2, label * 6, label), Qt::AlignHCenter,
                               QString::number(v, 'f', 0));
                    p.setPen(QPen(Qt::lightGray, 0));
                }
                p.setPen(QPen(Qt::black, 0));
                p.drawRect(area);
                p.drawText(QRectF(area.left(), area.bottom() + label * 1.3, area.width(), label), Qt::AlignHCenter,
                           "Frequency (MHz)");
                p.save();
                p.translate(page.left() + label * 0.2, area.center().y());
                p.rotate(-90);
                p.drawText(QRectF(-area.height() / 2, 0, area.height(), label), Qt::AlignHCenter, "Error (dB)");
                p.restore();
                if (plot.limitDb > 0) {
                    p.setPen(QPen(Qt::red, 0, Qt::DashLine));
                    for (double v : {plot.limitDb, -plot.limitDb})
                        p.drawLine(QPointF(area.left(), y(v)), QPointF(area.right(), y(v)));
                }
                p.setPen(QPen(Qt::blue, 0));
                p.setBrush(Qt::blue);
                for (const auto& [mhz, db] : plot.points)
                    p.drawEllipse(QPointF(x(mhz), y(db)), 1.5, 1.5);
                p.setBrush(Qt::NoBrush);
            }};
}

}  // namespace

bool PrintCertificate(const Certificate& certificate, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRectF page(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    Layout layout(painter, page);
    layout.add(textPiece(layout, certificate.title, font(16, true), 8));
    const QFont name = font(8, true);
    const QFont value = font(8);
    const double fieldHeight = QFontMetricsF(value, &printer).height() * 1.3;
    for (const auto& [field, text] : certificate.fields) {
        layout.add({fieldHeight, [field, text, name, value, page, fieldHeight](QPainter& p, double top) {
                        p.setFont(name);
                        p.drawText(QRectF(page.left(), top, page.width() * 0.22, fieldHeight), Qt::AlignVCenter, q(field));
                        p.setFont(value);
                        p.drawText(QRectF(page.left() + page.width() * 0.22, top, page.width() * 0.78, fieldHeight),
                                   Qt::AlignVCenter, q(text));
                    }});
    }
    layout.add({10, [](QPainter&, double) {}});
    addTable(layout, certificate.standards);
    for (const CertificateTable& table : certificate.tables)
        addTable(layout, table);
    if (certificate.plot)
        layout.add(plotPiece(layout, *certificate.plot));
    for (const std::string& note : certificate.notes)
        layout.add(textPiece(layout, note, font(7.5), 4));
    layout.paint(certificate.footer);
    return painter.end();
}

}  // namespace results
