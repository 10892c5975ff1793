#pragma once

#include "core/domain/monthly_report.h"
#include "core/domain/report_snapshot.h"

#include <QList>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

// The summary tab's chart: the report's Jalali months (the twelve of one year, or every
// month of a range over several years), each a credit bar and a debit bar, on an axis that
// tops at 1.2 × the largest amount (100 when every month is empty), with grid lines every
// quarter of the largest amount. Touching a group shows both its bubbles and dims the
// other months.
class ReportBarChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 240;
    static constexpr int kLabelBand = 22;
    static constexpr int kBarWidth = 8;
    static constexpr QRgb kCredit = 0xFF22C55E;
    static constexpr QRgb kDebit = 0xFFE74C3C;

    explicit ReportBarChart(QList<MonthlyTotal> months, QWidget *parent = nullptr);

    double axisTop() const { return m_top; }
    int touchedIndex() const { return m_touched; }
    // The bar of the month at index x of the chart, as drawn when the data have settled.
    QRectF barRect(int x, bool credit) const;
    // The label of Jalali month x + 1 (x in 0..11): its name, cut to three letters when longer.
    static QString monthLabel(int x);
    // The label under the month at index x: its name as monthLabel gives it when every month
    // is of one year, else its year and month in Persian digits, as the explorer writes them
    // ("۱۴۰۲/۰۱"). Labels that would overlap are drawn for every second, third… month only.
    QString groupLabel(int x) const;
    int groupCount() const { return int(m_months.size()); }
    // Touches the chart at a point, as a press would.
    void touch(const QPointF &point);
    // The lines of the bubble over the credit (or debit) bar of the month at index x: the
    // month's name and year (labels under the bars may name only every few months), the
    // total's name, and the amount with its unit.
    QStringList bubbleLines(int x, bool credit) const;
    // Where that bubble is drawn while its month is touched: the debit's above the credit's,
    // both inside the chart.
    QRectF bubbleRect(int x, bool credit) const;

    QSize sizeHint() const override { return QSize(360, kHeight); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRectF plot() const;
    double slotWidth() const;
    QList<MonthlyTotal> m_months;
    bool m_spansYears = false;
    double m_top = 100;
    int m_touched = -1;
    QVariantAnimation m_grow;
};

// The explorer's monthly trend: one group per month of the report, credit and debit bars
// 12 wide, the month key in Persian digits under each group. 80 wide a month, kept within
// 300 and 20000; it scrolls sideways inside its strip.
class ReportTrendChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 210;
    static constexpr int kLabelBand = 30;
    static constexpr QRgb kCredit = 0xFF22C55E;
    static constexpr QRgb kDebit = 0xFFF59E0B;

    explicit ReportTrendChart(QList<ReportMonth> months, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ReportMonth> m_months;
    QVariantAnimation m_grow;
};

// The trend chart in a strip 210 high that scrolls sideways.
QWidget *reportTrendStrip(const QList<ReportMonth> &months);
