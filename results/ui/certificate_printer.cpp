/*
 * Lays a certificate out as pieces of known height, then paints them page by page.
 * PrintCertificate starts the painter first, because the text is measured with the printer's own
 * font metrics, and adds the title, fields, tables, plot, notes and statements to a Layout in
 * reading order. The Layout gives each piece a page as it arrives. Drawing waits until the last
 * piece is in, because the footer names the total number of pages; Layout::paint then runs the
 * functions stored in the pieces, handing each its top edge.
 */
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
    // In the printer's pixels. The next piece starts this far below the top edge, so it must cover
    // what `paint` draws plus any gap wanted after it.
    double height = 0;
    // Runs long after the piece was made, and once per page for repeated headings, so it must hold
    // copies of what it draws and not references to locals.
    std::function<void(QPainter&, double top)> paint;
};

// Shares pieces among pages in the order they are added. While pages are being filled, used_ is
// the summed height of the pieces on the last one; earlier pages are not touched again.
class Layout {
public:
    Layout(QPainter& painter, const QRectF& page) : painter_(painter), page_(page) {}

    // The pieces that follow a table's headings on a new page start with those headings again,
    // under the table's title marked "(continued)".
    void add(Piece piece, const std::vector<Piece>& repeated = {})
    {
        // A piece is not split: when it does not fit it moves whole to a new page. With 1000
        // usable and 950 used, a row of 80 starts a page; after repeated headings of 60, used_
        // ends at 140.
        if (pages_.empty() || used_ + piece.height > usable()) {
            pages_.emplace_back();
            used_ = 0;
            for (const Piece& r : repeated) {
                pages_.back().push_back(r);
                used_ += r.height;
            }
        }
        used_ += piece.height;
        pages_.back().push_back(std::move(piece));
    }

    void paint(const std::string& header, const std::string& footer)
    {
        // The total is final only now, so no piece may be added once painting starts.
        const auto count = static_cast<int>(pages_.size());
        for (int p = 0; p < count; ++p) {
            // The printer already stands on its first page when painting begins; asking for a new
            // one there would leave a blank sheet in front.
            if (p > 0)
                printer().newPage();
            painter_.setFont(font(7, true));
            painter_.setPen(Qt::black);
            const QRectF head(page_.left(), page_.top(), page_.width(), headerHeight());
            painter_.drawText(head, Qt::AlignLeft | Qt::AlignTop, q(header));
            double top = page_.top() + headerHeight();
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
    // Takes off the same header and footer heights that paint() uses, so pieces that fit here end
    // above the footer's line.
    double usable() const { return page_.height() - footerHeight() - headerHeight(); }

private:
    // Two lines of the footer's font as the printer measures it, so the height follows the
    // resolution.
    double footerHeight() const { return QFontMetricsF(font(7), painter_.device()).height() * 2; }
    double headerHeight() const { return QFontMetricsF(font(7, true), painter_.device()).height() * 2; }
    // The cast holds only because PrintCertificate begins the painter on a QPrinter; a Layout over
    // any other device must not call paint().
    QPrinter& printer() { return static_cast<QPrinter&>(*painter_.device()); }

    // Not owned: the painter must be active before the Layout measures anything, and must outlive
    // it.
    QPainter& painter_;
    QRectF page_;
    std::vector<std::vector<Piece>> pages_;
    double used_ = 0;
};

Piece textPiece(Layout& layout, const std::string& text, const QFont& f, double spaceAfter = 0)
{
    // The huge height leaves only the width to limit the text, so the result is the height after
    // wrapping. Painting uses the same font and width, which makes the lines break at the same
    // places.
    const QRectF bounds = QFontMetricsF(f, layout.painter().device())
                              .boundingRect(QRectF(0, 0, layout.page().width(), 1e6), Qt::TextWordWrap, q(text));
    const double width = layout.page().width();
    const double left = layout.page().left();
    // The piece is higher than the text's rectangle by `spaceAfter`, which stays blank below it.
    return {bounds.height() + spaceAfter, [text, f, width, left, h = bounds.height()](QPainter& p, double top) {
                p.setFont(f);
                p.setPen(Qt::black);
                p.drawText(QRectF(left, top, width, h), Qt::TextWordWrap, q(text));
            }};
}

// Column widths that fit the page: each column as wide as its widest text, or its fair share
// of the page when that is narrower; the space over is shared among the columns cut short, whose
// cells then wrap onto more lines.
std::vector<double> columnWidths(Layout& layout, const CertificateTable& table, const QFont& f, const QFont& headingFont)
{
    const QFontMetricsF metrics(f, layout.painter().device());
    const QFontMetricsF headingMetrics(headingFont, layout.painter().device());
    const double padding = metrics.averageCharWidth() * 2;
    std::vector<double> wanted(table.headings.size(), 0);
    for (std::size_t c = 0; c < wanted.size(); ++c)
        wanted[c] = headingMetrics.horizontalAdvance(q(table.headings[c])) + padding;
    // Rows with another number of cells, such as block headings of one cell, are passed over:
    // their text runs across the table and must not widen the first column.
    for (const auto& row : table.rows)
        if (row.size() == wanted.size())
            for (std::size_t c = 0; c < wanted.size(); ++c)
                wanted[c] = std::max(wanted[c], metrics.horizontalAdvance(q(row[c])) + padding);
    const double page = layout.page().width();
    double total = 0;
    for (double w : wanted)
        total += w;
    // A table without headings also returns here, before the division by the number of columns.
    if (total <= page)
        return wanted;
    // On a page of 900 with columns wanting 100, 600 and 1000, the share is 300. The first keeps
    // its 100, and the 800 left is split in proportion to 600 and 1000, giving 300 and 500.
    const double share = page / static_cast<double>(wanted.size());
    std::vector<double> widths(wanted.size());
    double narrow = 0;
    double cutWanted = 0;
    for (std::size_t c = 0; c < wanted.size(); ++c) {
        if (wanted[c] <= share)
            narrow += wanted[c];
        else
            cutWanted += wanted[c];
    }
    // cutWanted cannot be zero when it divides: the total is over the page here, so at least one
    // column wants more than its share.
    for (std::size_t c = 0; c < wanted.size(); ++c)
        widths[c] = wanted[c] <= share ? wanted[c] : (page - narrow) * wanted[c] / cutWanted;
    return widths;
}

// Builds a table row in one of two forms: a single cell in a table of several columns runs across
// the full width, otherwise each cell stands in its column. The highest wrapped cell sets the
// height of the row.
Piece rowPiece(Layout& layout, const std::vector<std::string>& cells, const std::vector<double>& widths, const QFont& f,
               bool heading)
{
    const QFontMetricsF metrics(f, layout.painter().device());
    const double left = layout.page().left();
    const double width = layout.page().width();
    const double line = metrics.height();
    // The least height, one line and about a third for spacing. A cell wrapping onto two lines
    // raises it to about 2.35 lines.
    double height = line * 1.35;
    if (cells.size() == 1 && widths.size() > 1)
        height = std::max(height, metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, q(cells[0])).height() +
                                      line * 0.35);
    else if (cells.size() == widths.size())
        for (std::size_t c = 0; c < cells.size(); ++c)
            height = std::max(height, metrics.boundingRect(QRectF(0, 0, widths[c] - 4, 1e6), Qt::TextWordWrap,
                                                           q(cells[c]))
                                              .height() +
                                          line * 0.35);
    // Cells, widths and font are captured by copy, because the caller's are gone by the time the
    // page is painted.
    return {height, [=](QPainter& p, double top) {
                p.setFont(f);
                p.setPen(Qt::black);
                if (cells.size() == 1 && widths.size() > 1) {  // a block heading across the table
                    p.drawText(QRectF(left, top, width, height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                               q(cells[0]));
                    return;
                }
                double x = left;
                // Both counts bound the loop, so a row whose cells do not match the columns is
                // drawn as far as the two go together.
                for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
                    const QRectF cell(x, top, widths[c], height);
                    // Two pixels off each side, the same 4 that were taken off when the height was
                    // measured; change both together or the text may wrap onto a line the row has
                    // no room for.
                    p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                               q(cells[c]));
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
    // Built once and copied to each page the rows run onto. The title comes before the headings,
    // as on the table's first page.
    const std::vector<Piece> repeated{textPiece(layout, table.title + " (continued)", font(10, true), 4), headings};
    for (const auto& row : table.rows)
        layout.add(rowPiece(layout, row, widths, row.size() == 1 ? bold : body, false), repeated);
    // An empty piece of ten pixels that keeps the next part away from the table.
    layout.add({10, [](QPainter&, double) {}});
}

// Round steps for an axis: 1, 2 or 5 times a power of ten, about `ticks` of them over `span`.
double niceStep(double span, int ticks)
{
    // `span` must be above zero for the logarithm; plotSpan guarantees it for both axes. A span of
    // 2.5 with 6 ticks gives raw 0.417 and power 0.1; 0.1 and 0.2 are too small, so the step is
    // 0.5.
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power)
            return m * power;
    // Reached when raw lies between 5 and 10 times the power: 700 gives a step of 1000.
    return 10 * power;
}

// The span of the plot's axes: every point with its error bar and the limits inside, none on the
// frame.
struct PlotSpan {
    double low = 0;
    double high = 0;
    double largest = 0;  // dB, drawn from -largest to +largest
};

PlotSpan plotSpan(const CertificatePlot& plot)
{
    // The plot must have at least one point, as front() needs one. Starting `largest` at the limit
    // keeps the limit lines in the frame even when the errors are small.
    PlotSpan span{plot.points.front().megahertz, plot.points.front().megahertz, plot.limitDb};
    for (const PlotPoint& point : plot.points) {
        span.low = std::min(span.low, point.megahertz);
        span.high = std::max(span.high, point.megahertz);
        // The far end of the error bar counts, on whichever side of zero it lies; a point without
        // an uncertainty counts by its error alone.
        span.largest = std::max(span.largest, std::fabs(point.errorDb) + point.expandedDb.value_or(0));
    }
    // A quarter more than the largest value, and at least 0.1 dB, so that errors of exactly zero
    // still give an axis. A limit of 1 dB with smaller errors gives 1.25.
    span.largest = std::max(span.largest * 1.25, 0.1);
    // A twentieth of the span at each end, but at least 50 MHz. A single point at 1000 MHz gives
    // an axis from 950 to 1050, so the frequency scale never divides by zero.
    const double margin = std::max((span.high - span.low) * 0.05, 50.0);
    span.low -= margin;
    span.high += margin;
    return span;
}

// Draws the legend in one line inside the top left of the plot. Each entry draws its sign at x,
// then calls `label`, which writes the text and moves x on to the next entry.
void drawLegend(QPainter& p, const QRectF& area, double mm, bool limits, bool bars)
{
    const double line = p.fontMetrics().height();
    double x = area.left() + 2 * mm;
    const double y = area.top() + line;
    // Leaves the pen black, so each sign must set its own pen before it is drawn.
    const auto label = [&](const QString& text) {
        p.setPen(Qt::black);
        p.drawText(QPointF(x + 5 * mm, y + line * 0.3), text);
        x += 5 * mm + p.fontMetrics().horizontalAdvance(text) + 4 * mm;
    };
    p.setPen(QPen(Qt::blue, 0.25 * mm));
    p.setBrush(Qt::blue);
    p.drawEllipse(QPointF(x + 2 * mm, y), 0.8 * mm, 0.8 * mm);
    p.setBrush(Qt::NoBrush);
    label("Error");
    if (bars) {
        p.setPen(QPen(Qt::blue, 0.2 * mm));
        p.drawLine(QPointF(x + 2 * mm, y - 1.5 * mm), QPointF(x + 2 * mm, y + 1.5 * mm));
        label("Expanded uncertainty U (k = 2)");
    }
    if (limits) {
        p.setPen(QPen(Qt::red, 0.3 * mm, Qt::DashLine));
        p.drawLine(QPointF(x, y), QPointF(x + 4 * mm, y));
        label("Limits");
    }
}

Piece plotPiece(Layout& layout, const CertificatePlot& plot)
{
    // The plot is one piece of about a third of the page, so it moves to the next page whole when
    // the rest of this one is too short.
    const double height = layout.page().height() * 0.32;
    const QRectF page = layout.page();
    return {height, [plot, height, page](QPainter& p, double top) {
                // Lines and markers sized in millimetres, so they show at any printer resolution.
                const double mm = p.device()->logicalDpiX() / 25.4;
                p.setFont(font(10, true));
                p.setPen(Qt::black);
                const double titleHeight = p.fontMetrics().height() * 1.4;
                p.drawText(QRectF(page.left(), top, page.width(), titleHeight), Qt::AlignLeft, q(plot.title));
                p.setFont(font(7));
                const double label = p.fontMetrics().height();
                // The room around the frame is counted in label heights: five on the left for the
                // dB numbers and the turned axis title, one on the right, and 3.5 below for the
                // MHz numbers and their title.
                const QRectF area(page.left() + label * 5, top + titleHeight, page.width() - label * 6,
                                  height - titleHeight - label * 3.5);
                const PlotSpan span = plotSpan(plot);
                const auto x = [&](double mhz) {
                    return area.left() + (mhz - span.low) / (span.high - span.low) * area.width();
                };
                // Pixels count downwards, hence the minus: 0 dB is at the middle, +largest on the
                // top edge and -largest on the bottom edge.
                const auto y = [&](double db) { return area.center().y() - db / span.largest * area.height() / 2; };
                const QPen grid(Qt::lightGray, 0.1 * mm);
                const double yStep = niceStep(2 * span.largest, 6);
                // Starts at a whole multiple of the step, so that zero gets a line. With largest
                // 1.25 and step 0.5 the lines are at -1, -0.5, 0, 0.5 and 1. The small addition
                // keeps the last line when rounding puts v just over the end.
                for (double v = -std::floor(span.largest / yStep) * yStep; v <= span.largest + 1e-9; v += yStep) {
                    p.setPen(grid);
                    p.drawLine(QPointF(area.left(), y(v)), QPointF(area.right(), y(v)));
                    p.setPen(Qt::black);
                    // Repeated adding can leave a tiny remainder where zero is meant, which would
                    // print as a number with an exponent; below a millionth of a step it is
                    // written as 0.
                    p.drawText(QRectF(page.left(), y(v) - label / 2, label * 4.6, label), Qt::AlignRight,
                               QString::number(std::fabs(v) < yStep / 1e6 ? 0.0 : v, 'g', 3));
                }
                const double xStep = niceStep(span.high - span.low, 6);
                // The first round frequency inside the frame: an axis from 950 to 1050 has a step
                // of 20 and starts at 960.
                for (double v = std::ceil(span.low / xStep) * xStep; v <= span.high + 1e-9; v += xStep) {
                    p.setPen(grid);
                    p.drawLine(QPointF(x(v), area.top()), QPointF(x(v), area.bottom()));
                    p.setPen(Qt::black);
                    p.drawText(QRectF(x(v) - label * 3, area.bottom() + 2, label * 6, label), Qt::AlignHCenter,
                               QString::number(v, 'f', 0));
                }
                p.setPen(QPen(Qt::black, 0.2 * mm));
                p.drawRect(area);
                p.drawText(QRectF(area.left(), area.bottom() + label * 1.3, area.width(), label), Qt::AlignHCenter,
                           "Frequency (MHz)");
                // The turned coordinates must be put back before anything else is drawn. After the
                // quarter turn, text runs up the page, so the frame's height serves as the width
                // to centre the title in.
                p.save();
                p.translate(page.left() + label * 0.2, area.center().y());
                p.rotate(-90);
                p.drawText(QRectF(-area.height() / 2, 0, area.height(), label), Qt::AlignHCenter, "Error (dB)");
                p.restore();
                // A limit of zero or less means no limit lines; the legend gets the same
                // condition, so the two agree.
                if (plot.limitDb > 0) {
                    p.setPen(QPen(Qt::red, 0.3 * mm, Qt::DashLine));
                    for (double v : {plot.limitDb, -plot.limitDb})
                        p.drawLine(QPointF(area.left(), y(v)), QPointF(area.right(), y(v)));
                }
                // Becomes true when at least one point carries an uncertainty, and so decides
                // whether the legend explains the bars.
                bool bars = false;
                for (const PlotPoint& point : plot.points) {
                    if (!point.expandedDb)
                        continue;
                    bars = true;
                    const double cx = x(point.megahertz);
                    p.setPen(QPen(Qt::blue, 0.2 * mm));
                    p.drawLine(QPointF(cx, y(point.errorDb - *point.expandedDb)),
                               QPointF(cx, y(point.errorDb + *point.expandedDb)));
                    for (double end : {point.errorDb - *point.expandedDb, point.errorDb + *point.expandedDb})
                        p.drawLine(QPointF(cx - 0.6 * mm, y(end)), QPointF(cx + 0.6 * mm, y(end)));
                }
                // The points come after the bars and limit lines, so that their dots lie on top.
                p.setPen(QPen(Qt::blue, 0.25 * mm));
                p.setBrush(Qt::blue);
                for (const PlotPoint& point : plot.points)
                    p.drawEllipse(QPointF(x(point.megahertz), y(point.errorDb)), 0.8 * mm, 0.8 * mm);
                p.setBrush(Qt::NoBrush);
                drawLegend(p, area, mm, plot.limitDb > 0, bars);
            }};
}

}  // namespace

bool PrintCertificate(const Certificate& certificate, QPrinter& printer)
{
    QPainter painter;
    // Nothing has been laid out yet when the printer cannot be started, so there is nothing to
    // undo.
    if (!painter.begin(&printer))
        return false;
    // Only the size of the printable area is taken: the painter's origin is already at its corner,
    // and adding the margins again would shift the page.
    const QRectF page(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    Layout layout(painter, page);
    layout.add(textPiece(layout, certificate.title, font(16, true), 8));
    const QFont name = font(8, true);
    const QFont value = font(8);
    const QFontMetricsF metrics(value, &printer);
    // A long value (a departure from the method, conditions out of bounds) wraps beside its name.
    const double nameWidth = page.width() * 0.27;
    const QRectF valueColumn(page.left() + nameWidth, 0, page.width() - nameWidth, 1e6);
    for (const auto& [field, text] : certificate.fields) {
        // Measured with the value's font and column width, the same as used for painting below,
        // plus a third of a line between fields.
        const double height = metrics.boundingRect(valueColumn, Qt::TextWordWrap, q(text)).height() + metrics.height() * 0.3;
        layout.add({height, [field, text, name, value, page, nameWidth, height](QPainter& p, double top) {
                        p.setFont(name);
                        p.drawText(QRectF(page.left(), top, nameWidth, height), Qt::AlignTop, q(field));
                        p.setFont(value);
                        p.drawText(QRectF(page.left() + nameWidth, top, page.width() - nameWidth, height),
                                   Qt::AlignTop | Qt::TextWordWrap, q(text));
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
    for (const std::string& statement : certificate.statements)
        layout.add(textPiece(layout, statement, font(7.5, statement == kEndMark), 4));
    layout.paint(certificate.pageHeader, certificate.footer);
    // The job is finished only here, so its result must be passed on for the caller to report a
    // failure.
    return painter.end();
}

}  // namespace results
