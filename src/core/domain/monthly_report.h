#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>

// A span of whole local days, both ends included; the times of day are ignored when it
// selects, but two ranges are the same key only when both ends are the same instants in
// the same zone.
struct DateRange {
    QDateTime start;
    QDateTime end;

    // Local midnight of the start's calendar day.
    QDateTime startOfDay() const;
    // Local midnight of the day after the end's calendar day.
    QDateTime endExclusive() const;
    // One microsecond before endExclusive (Qt keeps milliseconds: one millisecond before).
    QDateTime endOfDay() const;
    bool contains(const QDateTime &t) const;

    bool operator==(const DateRange &other) const {
        return start == other.start && end == other.end && start.timeSpec() == other.start.timeSpec() &&
               end.timeSpec() == other.end.timeSpec();
    }
};

inline size_t qHash(const DateRange &range, size_t seed = 0) noexcept {
    return qHashMulti(seed, range.start.toMSecsSinceEpoch(), range.end.toMSecsSinceEpoch(), int(range.start.timeSpec()),
                      int(range.end.timeSpec()));
}

// Toman sums of one Jalali month of one year.
struct MonthlyTotal {
    double credit = 0;
    double debit = 0;
    int year = 0;  // Jalali
    int month = 0; // Jalali, 1 to 12

    bool operator==(const MonthlyTotal &) const = default;
};

// The Jalali months a report of `range` shows, in calendar order, each still empty: the
// twelve of the range's year when the range lies within one Jalali year, otherwise every
// month from the range's first to its last. A month is always one month of one year: the
// same month of two years is two months.
QList<MonthlyTotal> reportMonthsOf(const DateRange &range);
// Whether the months belong to more than one Jalali year (their names alone then repeat).
bool reportMonthsSpanYears(const QList<MonthlyTotal> &months);
// The month's name, followed by its year in Persian digits when `withYear` ("فروردین ۱۴۰۲").
QString reportMonthName(const MonthlyTotal &month, bool withYear);

// A period's report: the local transactions by Jalali month of a year, and the totals from the
// server's summary when it came, else from the local transactions.
struct MonthlyReport {
    QList<MonthlyTotal> months; // reportMonthsOf(range), in calendar order
    double totalCredit = 0;
    double totalDebit = 0;
    int confirmedCount = 0;
    double acceptedCredit = 0;
    double acceptedDebit = 0;
    double periodCredit = 0;
    double periodDebit = 0;
    double goodsProfit = 0;
    double netSettled = 0;

    bool operator==(const MonthlyReport &) const = default;
};
