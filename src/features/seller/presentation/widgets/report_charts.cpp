/*
 * Draws credit and debit amounts per month as paired bars, in one chart that answers presses and
 * one that scrolls sideways. In the first, barRect gives the settled geometry that hit testing,
 * bubble placement and painting share, so a change there moves all three together. A press goes
 * through touch, which stores the hit month in m_touched and asks for a repaint; paintEvent then
 * dims the other months and draws the bubbles last. In both charts an animation running from 0 to
 * 1 scales the bar heights at paint time only.
 */
#include "features/seller/presentation/widgets/report_charts.h"

#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"
#include "features/seller/presentation/providers/reports_page_state.h"
#include "features/seller/presentation/reports_texts.h"
#include "shared/widgets/kit_accessibility.h"
#include "shared/widgets/kit_text.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// The alpha given here replaces the one in rgb; the two are not multiplied.
QColor reportChartsWithAlpha(QRgb rgb, double alpha) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(alpha);
    return c;
}

// Rounds only the top corners, so the bar stands flat on the base line. The radius shrinks to half
// the width or the full height when those are smaller: a bar 8 wide and 2 high gets 2 instead of
// 4, which keeps the curve from starting below the base line while the bars grow.
void topRoundedBar(QPainter &p, const QRectF &r, qreal radius, const QColor &color) {
    if (r.height() <= 0) return;
    QPainterPath path;
    const qreal rr = std::min({radius, r.width() / 2, r.height()});
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + rr);
    path.quadTo(r.left(), r.top(), r.left() + rr, r.top());
    path.lineTo(r.right() - rr, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + rr);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    p.fillPath(path, color);
}

} // namespace

// m_spansYears and m_top are computed from the member m_months, since the parameter has been moved
// from by then; this relies on m_months being declared before them in the class.
ReportBarChart::ReportBarChart(QList<MonthlyTotal> months, QWidget *parent)
    : QWidget(parent), m_months(std::move(months)), m_spansYears(reportMonthsSpanYears(m_months)),
      m_top(barChartTop(m_months)) {
    setObjectName(QStringLiteral("reportBarChart"));
    setFixedHeight(kHeight);
    setMinimumWidth(240);
    KitAccessibility::setRole(this, QAccessible::Graphic);
    setAccessibleName(ReportsTexts::monthlyChart);
    m_grow.setStartValue(0.0);
    m_grow.setEndValue(1.0);
    m_grow.setDuration(300);
    connect(&m_grow, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_grow.start();
}

QRectF ReportBarChart::plot() const { return QRectF(8, 8, width() - 16, height() - 8 - kLabelBand); }

// Counts at least one slot, so an empty chart does not divide by zero.
double ReportBarChart::slotWidth() const { return plot().width() / std::max(1, groupCount()); }

// At a width of 376 the plot is 360 wide, so twelve months get slots of 30 and bars of 8; month 0
// is centred at 353, with its debit bar from 344 to 352 and its credit bar from 354 to 362. With a
// largest amount of 1000 and an axis top of 1200, the tallest bar takes 175 of the plot's 210.
// Negative amounts count as 0, and an index outside the list reads a default MonthlyTotal.
QRectF ReportBarChart::barRect(int x, bool credit) const {
    const QRectF area = plot();
    const double slot = slotWidth();
    const MonthlyTotal total = m_months.value(x);
    const double value = std::max(0.0, credit ? total.credit : total.debit);
    const double h = m_top > 0 ? area.height() * value / m_top : 0;
    // Two bars and a gap fit a slot: narrower bars when many months share the width.
    const double barWidth = std::clamp(slot / 2 - 2, 1.0, double(kBarWidth));
    // In a right-to-left page the first month stands at the right.
    const double centre = area.right() - slot * (x + 0.5);
    const double left = credit ? centre + 1 : centre - 1 - barWidth;
    return QRectF(left, area.bottom() - h, barWidth, h);
}

QString ReportBarChart::monthLabel(int x) {
    if (x < 0 || x > 11) return {};
    const QString name = jalaliMonthNames().value(x);
    return name.size() > 3 ? name.left(3) : name;
}

QString ReportBarChart::groupLabel(int x) const {
    if (x < 0 || x >= groupCount()) return {};
    const MonthlyTotal &m = m_months.at(x);
    // The month in the data counts from 1, while monthLabel takes 0 to 11.
    if (!m_spansYears) return monthLabel(m.month - 1);
    return toPersianNumeral(QString::number(m.year) + QLatin1Char('/') +
                            QStringLiteral("%1").arg(m.month, 2, 10, QLatin1Char('0')));
}

QStringList ReportBarChart::bubbleLines(int x, bool credit) const {
    if (x < 0 || x >= groupCount()) return {};
    const MonthlyTotal &m = m_months.at(x);
    return {jalaliMonthNames().value(m.month - 1) + QLatin1Char(' ') + toPersianNumeral(QString::number(m.year)),
            credit ? ReportsTexts::totalCredit : ReportsTexts::totalDebit,
            formatAmount(credit ? m.credit : m.debit) + QLatin1Char(' ') + ReportsTexts::toman};
}

namespace {

QFont reportChartsBubbleFont() { return kitTextStyle(11, 600, Qt::white).font(); }

// Measures with the font that paintEvent draws the bubble in; the two must stay the same or the
// text may no longer fit. The box adds 12 to the widest line and 8 to the summed line heights.
QSizeF reportChartsBubbleSize(const QStringList &lines) {
    const QFontMetricsF metrics(reportChartsBubbleFont());
    QSizeF size(0, metrics.height() * lines.size() + 8);
    for (const QString &line : lines) size.setWidth(std::max(size.width(), metrics.horizontalAdvance(line) + 12));
    return size;
}

} // namespace

QRectF ReportBarChart::bubbleRect(int x, bool credit) const {
    if (x < 0 || x >= groupCount()) return {};
    // The credit's bubble stands over its bar and the debit's over the credit's; the pair
    // moves down as a whole rather than one covering the other at the chart's top.
    const QSizeF creditSize = reportChartsBubbleSize(bubbleLines(x, true));
    const QSizeF debitSize = reportChartsBubbleSize(bubbleLines(x, false));
    const QRectF creditBar = barRect(x, true);
    const QRectF debitBar = barRect(x, false);
    // Both bubbles are placed from the higher of the two bars. With bar tops at 100 and 60 and
    // bubbles 50 high, the credit's starts at 6 and the debit's at -48; down is then 48, so they
    // end up at 54 and 0, still 4 apart.
    const double creditTop = std::min(creditBar.top(), debitBar.top()) - creditSize.height() - 4;
    const double debitTop = creditTop - debitSize.height() - 4;
    const double down = std::max(0.0, -debitTop);
    const QSizeF size = credit ? creditSize : debitSize;
    const QRectF &bar = credit ? creditBar : debitBar;
    QRectF box(QPointF(bar.center().x() - size.width() / 2, (credit ? creditTop : debitTop) + down), size);
    // The max is applied last, so a bubble wider than the chart starts at 0 rather than at a
    // negative left.
    box.moveLeft(std::max(0.0, std::min(box.left(), width() - box.width())));
    return box;
}

// Tests the bars, not the whole slots, and in their settled size even while they are still
// growing. The first month hit wins; a point on no bar leaves -1, which clears the earlier
// selection.
void ReportBarChart::touch(const QPointF &point) {
    int hit = -1;
    for (int m = 0; m < groupCount() && hit < 0; ++m)
        for (bool credit : {true, false}) {
            QRectF r = barRect(m, credit);
            // Makes the target at least 4 high, so a month with a zero amount can still be
            // pressed.
            r.setTop(std::min(r.top(), r.bottom() - 4));
            if (r.adjusted(-2, 0, 2, 0).contains(point)) hit = m;
        }
    m_touched = hit;
    update();
}

void ReportBarChart::mousePressEvent(QMouseEvent *event) { touch(event->position()); }

void ReportBarChart::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = plot();
    const double largest = m_top / 1.2;
    const double step = largest > 0 ? largest / 4 : 25;
    p.setPen(QPen(QColor::fromRgba(0xFFE2E8F0), 0.8));
    // With a largest amount of 1000 the top is 1200 and the step 250, giving lines at 0, 250, 500,
    // 750 and 1000; the next, 1250, lies past the top.
    for (double v = 0; v <= m_top + 1e-9; v += step) {
        const double y = area.bottom() - area.height() * v / m_top;
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    const double grow = m_grow.currentValue().toDouble();
    const int groups = groupCount();
    for (int m = 0; m < groups; ++m) {
        const double alpha = m_touched < 0 || m_touched == m ? 1.0 : 0.7;
        for (bool credit : {true, false}) {
            QRectF r = barRect(m, credit);
            // Moves only the top edge, so the bar grows upwards from the base line.
            r.setTop(r.bottom() - r.height() * grow);
            topRoundedBar(p, r, 4, reportChartsWithAlpha(credit ? kCredit : kDebit, alpha));
        }
    }
    const QFont labelFont = kitTextStyle(10, 400, kitSecondaryTextColor()).font();
    p.setFont(labelFont);
    p.setPen(kitSecondaryTextColor());
    const double slot = slotWidth();
    // Every label whole: when they do not fit one a slot, every second (third…) month is named.
    const QFontMetricsF labelMetrics(labelFont);
    double widest = 0;
    for (int m = 0; m < groups; ++m) widest = std::max(widest, labelMetrics.horizontalAdvance(groupLabel(m)));
    // With a widest label of 36 and slots of 30, 40 / 30 rounds up to 2, so months 0, 2, 4 and so
    // on are named.
    const int every = slot > 0 ? std::max(1, int(std::ceil((widest + 4) / slot))) : 1;
    for (int m = 0; m < groups; m += every) {
        const QString text = groupLabel(m);
        const double w = labelMetrics.horizontalAdvance(text) + 4;
        QRectF label(area.right() - slot * (m + 0.5) - w / 2, area.bottom() + 4, w, kLabelBand - 4);
        // Keeps the outermost labels inside the widget. The inner max stops the upper bound
        // falling below 0, which std::clamp does not allow.
        label.moveLeft(std::clamp(label.left(), 0.0, std::max(0.0, width() - w)));
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, text);
    }
    if (m_touched < 0) return;
    p.setFont(reportChartsBubbleFont());
    for (bool credit : {true, false}) {
        const QRectF box = bubbleRect(m_touched, credit);
        QPainterPath bubble;
        bubble.addRoundedRect(box, 6, 6);
        p.fillPath(bubble, QColor::fromRgba(0xE60F1B33));
        p.setPen(Qt::white);
        // Persian lines: the amount reads number then unit from the right.
        QTextOption option(Qt::AlignCenter);
        option.setTextDirection(Qt::RightToLeft);
        p.drawText(box, bubbleLines(m_touched, credit).join(QLatin1Char('\n')), option);
    }
}

ReportTrendChart::ReportTrendChart(QList<ReportMonth> months, QWidget *parent)
    : QWidget(parent), m_months(std::move(months)) {
    setObjectName(QStringLiteral("reportTrendChart"));
    // The size follows from the month count, so m_months must be filled before this call.
    setFixedSize(sizeHint());
    KitAccessibility::setRole(this, QAccessible::Graphic);
    setAccessibleName(ReportsTexts::trendHeading);
    m_grow.setStartValue(0.0);
    m_grow.setEndValue(1.0);
    m_grow.setDuration(520);
    m_grow.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_grow, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_grow.start();
}

QSize ReportTrendChart::sizeHint() const { return QSize(trendStripWidth(int(m_months.size())), kHeight); }

// Unlike in the bar chart, the first month stands at the left, the credit bar is left of the debit
// bar, and the largest amount fills the whole plot height with no headroom.
void ReportTrendChart::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double top = 0;
    for (const ReportMonth &m : m_months) top = std::max({top, m.credit, m.debit});
    const QRectF area(0, 6, width(), height() - 6 - kLabelBand);
    const int n = int(m_months.size());
    // Must come before the division by n.
    if (n == 0) return;
    const double slot = area.width() / n;
    const double grow = m_grow.currentValue().toDouble();
    p.setFont(kitTextStyle(11, 400, kitSecondaryTextColor()).font());
    for (int i = 0; i < n; ++i) {
        const ReportMonth &m = m_months[i];
        const double centre = area.left() + slot * (i + 0.5);
        for (bool credit : {true, false}) {
            const double value = std::max(0.0, credit ? m.credit : m.debit);
            const double h = top > 0 ? area.height() * value / top * grow : 0;
            const QRectF bar(credit ? centre - 13 : centre + 1, area.bottom() - h, 12, h);
            p.fillRect(bar, QColor::fromRgba(credit ? kCredit : kDebit));
        }
        p.setPen(kitSecondaryTextColor());
        p.drawText(QRectF(centre - slot / 2, area.bottom(), slot, kLabelBand), Qt::AlignCenter,
                   toPersianNumeral(m.key));
    }
}

// The scroll area takes ownership of the chart, but is itself returned without a parent, so the
// caller has to place it in a layout or delete it. The chart keeps its own fixed width because the
// area is not set to resize its widget; that is what makes it scroll.
QWidget *reportTrendStrip(const QList<ReportMonth> &months) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("reportTrendStrip"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(new ReportTrendChart(months));
    scroll->setFixedHeight(ReportTrendChart::kHeight + 14);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}
