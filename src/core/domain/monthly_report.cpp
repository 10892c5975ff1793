/*
 * Turns a date range into local day boundaries and into the run of empty Jalali months that a
 * report shows. The range methods reduce each end to a midnight, and the month list is built from
 * those boundaries, so the times of day have no effect on it.
 */
#include "core/domain/monthly_report.h"

#include "core/utils/jalali_date.h"
#include "core/utils/number_format.h"

#include <algorithm>

namespace {

QDateTime localMidnight(const QDate &day) { return QDateTime(day, QTime(0, 0)); }

} // namespace

QDateTime DateRange::startOfDay() const { return localMidnight(start.date()); }

// The day is added to the date, not as 24 hours to the time, so the boundary stays at midnight
// when a clock change shortens or lengthens the day.
QDateTime DateRange::endExclusive() const { return localMidnight(end.date().addDays(1)); }

QDateTime DateRange::endOfDay() const { return endExclusive().addMSecs(-1); }

bool DateRange::contains(const QDateTime &t) const { return t >= startOfDay() && t < endExclusive(); }

QList<MonthlyTotal> reportMonthsOf(const DateRange &range) {
    const JalaliDate first = JalaliDate::fromDate(range.startOfDay().date());
    const JalaliDate last = JalaliDate::fromDate(range.endOfDay().date());
    int year = first.year();
    int month = first.month();
    int endYear = last.year();
    int endMonth = last.month();
    if (year == endYear || endYear < year) {
        // Within one year (or no range at all): the twelve months of that year.
        month = 1;
        endYear = year;
        endMonth = 12;
    }
    QList<MonthlyTotal> months;
    // From month 11 of 1402 to month 2 of 1403 this reserves 12 + 2 - 11 + 1 = 4.
    months.reserve((endYear - year) * 12 + endMonth - month + 1);
    while (year < endYear || (year == endYear && month <= endMonth)) {
        MonthlyTotal total;
        total.year = year;
        total.month = month;
        months.append(total);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return months;
}

bool reportMonthsSpanYears(const QList<MonthlyTotal> &months) {
    // The predicate alone calls first(), so an empty list does not reach it and gives false.
    return std::any_of(months.cbegin(), months.cend(),
                       [&months](const MonthlyTotal &m) { return m.year != months.first().year; });
}

QString reportMonthName(const MonthlyTotal &month, bool withYear) {
    const QString name = jalaliMonthNames().value(month.month - 1);
    return withYear ? name + QLatin1Char(' ') + formatPersianInt(month.year) : name;
}
