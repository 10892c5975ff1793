/*
 * Turns a report into a column of glass cards: a bar chart of credit and debit over time, their
 * shares of the total, and the largest people where there are any. buildQuickReportCharts() reads
 * the report once and returns a widget tree that keeps no link to it, so a changed report needs a
 * new tree. Choice of points, axis height, labels and percentages come from the
 * quick_report_charts namespace, while the code here arranges and paints. ShareBar serves the
 * share rows, the people rows and the legend dots alike.
 */
#include "features/quick_transaction/presentation/widgets/quick_report_charts.h"

#include "core/utils/number_format.h"
#include "features/quick_transaction/presentation/providers/quick_ai_analysis_flow.h"
#include "features/quick_transaction/presentation/providers/quick_report_flow.h"
#include "features/quick_transaction/presentation/widgets/quick_report_texts.h"
#include "features/quick_transaction/presentation/quick_texts.h"
#include "features/quick_transaction/presentation/widgets/quick_view_kit.h"
#include "shared/widgets/liquid_glass.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

namespace C = quick_report_charts;
using namespace QuickViewKit;

namespace {

// A horizontal bar filled to a share (0 to 1) over a pale track.
class ShareBar : public QWidget {
public:
    // The fill is clamped, so a share of 1.2 paints a full bar and a negative one just the track.
    // The bar is marked decorative because the text placed beside it carries the meaning.
    ShareBar(double fill, const QColor &color, int height) : m_fill(std::clamp(fill, 0.0, 1.0)), m_color(color) {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        KitAccessibility::setDecorative(this);
    }
    double fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        // Half the height as radius gives fully round ends; at 10 by 10 the bar becomes the circle
        // used in the legend.
        const qreal r = box.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFEEF2F8));
        p.drawRoundedRect(box, r, r);
        // The track is already painted, so an empty bar still shows its full length.
        if (m_fill <= 0) return;
        QRectF bar = box;
        bar.setWidth(box.width() * m_fill);
        // The fill grows from the leading edge. In a right-to-left layout a quarter of a 200 pixel
        // bar covers 150 to 200 instead of 0 to 50.
        if (layoutDirection() == Qt::RightToLeft) bar.moveRight(box.right());
        p.setBrush(m_color);
        p.drawRoundedRect(bar, r, r);
    }

private:
    double m_fill;
    QColor m_color;
};

// Puts the title, the subtitle and the given widget into one card. The layout takes the widget
// over as a child of the content, so callers pass a freshly made one and do not delete it.
QWidget *chartCard(const QString &title, const QString &subtitle, QWidget *chart, const QString &key) {
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    l->addWidget(text(title, 14, kitMainTextColor(), 800));
    l->addWidget(text(subtitle, 12, kitSecondaryTextColor()));
    l->addSpacing(6);
    l->addWidget(chart);
    GlassMaterialCard::Options o;
    o.padding = QMargins(16, 16, 16, 16);
    o.radius = 18;
    auto *c = new GlassMaterialCard(content, o);
    c->setObjectName(key);
    return c;
}

QWidget *legendItem(const QString &label, QRgb colour) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    // A full ShareBar with equal width and height; the fill covers the pale track completely.
    auto *dot = new ShareBar(1, rgb(colour), 10);
    dot->setFixedWidth(10);
    l->addWidget(dot);
    l->addWidget(text(label, 12, kitSecondaryTextColor()));
    return w;
}

QWidget *trendChart(const QList<QuickReportTrendPoint> &trend) {
    // Answered first, so the axes and sets below are not built from an empty list.
    if (trend.isEmpty()) {
        auto *empty = text(QuickReportScreenTexts::chartEmpty, 13, kitSecondaryTextColor());
        empty->setAlignment(Qt::AlignHCenter);
        empty->setObjectName(QStringLiteral("quick-report-chart-empty"));
        return empty;
    }
    // Both the bars and the axis height use this selection, so the scale belongs to the points
    // that are really drawn.
    const QList<QuickReportTrendPoint> shown = C::shownTrend(trend);
    // The plot itself is laid out left to right; in a right-to-left window time runs from the
    // right edge, as the text beside it reads.
    QList<QuickReportTrendPoint> ordered = shown;
    // Points A, B, C become C, B, A, which puts A at the right edge. Bars and labels are filled
    // from this list in one loop, so they stay matched.
    if (QGuiApplication::isRightToLeft()) std::reverse(ordered.begin(), ordered.end());
    auto *creditSet = new QBarSet(QuickTexts::credit);
    auto *debitSet = new QBarSet(QuickTexts::debit);
    creditSet->setColor(rgb(credit));
    creditSet->setBorderColor(rgb(credit));
    debitSet->setColor(rgb(debit));
    debitSet->setBorderColor(rgb(debit));
    QStringList labels;
    for (const QuickReportTrendPoint &p : ordered) {
        // The sets hold tomans, a tenth of the rials. The tooltip reads these values back, so it
        // must not divide again.
        creditSet->append(double(p.creditRials / 10));
        debitSet->append(double(p.debitRials / 10));
        labels << C::trendLabel(p);
    }
    auto *series = new QBarSeries;
    series->append(creditSet);
    series->append(debitSet);
    series->setBarWidth(0.5);
    auto *chart = new QChart;
    chart->addSeries(series);
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(150);
    auto *x = new QBarCategoryAxis;
    // QBarCategoryAxis drops repeated categories, so each point needs a label of its own for the
    // labels to stay under their bars.
    x->append(labels);
    x->setGridLineVisible(false);
    x->setLineVisible(false);
    x->setLabelsColor(kitSecondaryTextColor());
    auto *y = new QValueAxis;
    y->setRange(0, C::trendAxisTop(shown));
    // The scale has no numbers; exact amounts appear in the tooltip instead.
    y->setLabelsVisible(false);
    y->setLineVisible(false);
    QColor grid = kitMainTextColor();
    grid.setAlphaF(0.45 * 0.3);
    y->setGridLinePen(QPen(grid, 0.8));
    // The axes have to belong to the chart before the series can attach to them. Without the
    // attachment the bars would not follow the range set above.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    // The view takes over the chart, which already owns the series and the axes, so deleting the
    // view frees them all.
    auto *view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(230);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    // Fixed to left to right whatever the window uses, because the reversal above has already
    // produced the order for right-to-left reading.
    view->setLayoutDirection(Qt::LeftToRight);
    view->setObjectName(QStringLiteral("quick-report-trend-chart"));
    view->setAccessibleName(QuickReportScreenTexts::trendLabel);
    KitAccessibility::setRole(view, QAccessible::Graphic);
    // The signal also fires when the pointer leaves a bar, with on set to false, and the tooltip
    // is hidden then. The captured creditSet is just compared, to tell which of the two sets is
    // hovered. The view is the context, so the connection ends with it.
    QObject::connect(series, &QBarSeries::hovered, view, [creditSet](bool on, int index, QBarSet *set) {
        if (!on) {
            QToolTip::hideText();
            return;
        }
        const QString side = set == creditSet ? QuickTexts::credit : QuickTexts::debit;
        QToolTip::showText(QCursor::pos(),
                           side + QLatin1Char('\n') + formatAmount(qint64(set->at(index))) + QuickTexts::toman);
    });

    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    auto *legend = new QHBoxLayout;
    legend->setSpacing(16);
    legend->addWidget(legendItem(QuickTexts::credit, credit));
    legend->addWidget(legendItem(QuickTexts::debit, debit));
    legend->addStretch(1);
    l->addLayout(legend);
    l->addWidget(view);
    return box;
}

// The bar and the percentage come from the same fill, so they cannot drift apart. The percentage
// label gets the row's key plus "-percent" as its object name.
QWidget *ratioBar(const QString &label, const QString &value, double fill, QRgb colour, const QString &key) {
    auto *w = new QWidget;
    w->setObjectName(key);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->addWidget(text(label, 13, kitMainTextColor(), 700));
    top->addWidget(text(value, 13, rgb(colour), 700));
    // Pushes the percentage to the far end, while label and amount stay together at the start.
    top->addStretch(1);
    auto *percent =
        text(formatPersianInt(C::sharePercent(fill)) + QStringLiteral("٪"), 13, kitSecondaryTextColor(), 700);
    percent->setObjectName(key + QStringLiteral("-percent"));
    top->addWidget(percent);
    l->addLayout(top);
    l->addWidget(new ShareBar(fill, rgb(colour), 10));
    return w;
}

QWidget *composition(const QuickTransactionReport &report) {
    // Both sides are measured against this common total, not against each other.
    const qint64 total = report.creditRials + report.debitRials;
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(14);
    l->addWidget(ratioBar(QuickTexts::credit, quickToman(report.creditRials), C::share(report.creditRials, total),
                          credit, QStringLiteral("quick-report-ratio-credit")));
    l->addWidget(ratioBar(QuickTexts::debit, quickToman(report.debitRials), C::share(report.debitRials, total), debit,
                          QStringLiteral("quick-report-ratio-debit")));
    return w;
}

QWidget *topPeople(const QList<QuickReportBreakdown> &rows) {
    // Takes the first rows in the order received and does no sorting, so the ranking relies on the
    // report's own order. A list shorter than kTopPeople is used whole.
    const QList<QuickReportBreakdown> shown = rows.mid(0, C::kTopPeople);
    // Starts at 1 so that the division below stays defined when every volume is zero. Bars are
    // relative to the largest row shown, not to the total: volumes of 800, 400 and 0 give fills of
    // 1, 0.5 and 0.
    qint64 largest = 1;
    for (const QuickReportBreakdown &b : shown) largest = std::max(largest, b.volumeRials());
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    for (const QuickReportBreakdown &b : shown) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        auto *name = text(b.label, 12, kitMainTextColor(), 600);
        // Each row has a layout of its own, so the fixed widths of name and amount are what make
        // the bars start and end at the same place in all rows.
        name->setFixedWidth(96);
        auto *amount = text(quickToman(b.volumeRials()), 12, kitMainTextColor(), 700);
        amount->setFixedWidth(104);
        amount->setAlignment(Qt::AlignTrailing);
        line->addWidget(name);
        line->addWidget(new ShareBar(double(b.volumeRials()) / double(largest), rgb(blue), 12), 1);
        line->addWidget(amount);
        l->addLayout(line);
    }
    return w;
}

} // namespace

// Returns a widget without a parent, which the caller has to place or own. The trend card is built
// even without data and then shows its empty text.
QWidget *buildQuickReportCharts(const QuickTransactionReport &report) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("quick-report-charts"));
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    l->addWidget(chartCard(QuickReportScreenTexts::trendTitle, QuickReportScreenTexts::trendSubtitle,
                           trendChart(report.trend), QStringLiteral("quick-report-trend-card")));
    l->addWidget(chartCard(QuickReportScreenTexts::compositionTitle, QuickReportScreenTexts::compositionSubtitle,
                           composition(report), QStringLiteral("quick-report-composition-card")));
    // With no people the whole card is left out, since topPeople() has no empty text and would
    // leave a title over nothing.
    if (!report.byPerson.isEmpty())
        l->addWidget(chartCard(QuickReportScreenTexts::topTitle, QuickReportScreenTexts::topSubtitle,
                               topPeople(report.byPerson), QStringLiteral("quick-report-top-card")));
    return w;
}
