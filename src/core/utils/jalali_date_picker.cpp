/*
 * Works out the dates a picker may offer and keeps a chosen year, month and day inside them. A
 * range is built first; the selection copies it, clamps its starting date into it, and from then
 * on turns wheel rows into values. Rows and labels count from the same first value, so row n
 * stands for label n. Month bounds depend on the selected year and day bounds on both, so a change
 * higher up is followed by a clamp of the parts below it.
 */
#include "core/utils/jalali_date_picker.h"

#include "core/async/clock.h"
#include "core/utils/number_format.h"

#include <algorithm>

namespace {

// The same month and day `years` later (earlier when negative); the last day of the month
// when that day does not exist in the other year (30 Esfand of a leap year).
JalaliDate shiftYears(const JalaliDate &date, int years) {
    const int year = date.year() + years;
    const int day = std::min(date.day(), JalaliDate::monthLength(year, date.month()));
    // When the parts make no date, the unshifted date is returned, so callers get a usable bound
    // either way.
    return JalaliDate::fromParts(year, date.month(), day).value_or(date);
}

const JalaliDate &defaultFirst() {
    static const JalaliDate date = *JalaliDate::fromParts(1400, 1, 1);
    return date;
}

const JalaliDate &defaultLast() {
    static const JalaliDate date = *JalaliDate::fromParts(1410, 12, 29);
    return date;
}

QStringList numberLabels(int from, int to) {
    QStringList labels;
    for (int value = from; value <= to; ++value) labels.append(formatPersianInt(value));
    return labels;
}

} // namespace

JalaliDateRange JalaliDateRange::defaultFor(const JalaliDate &today) {
    if (!today.isValid()) return {defaultFirst(), defaultLast()};
    // For today = 1404/05/10 the shifted dates are 1394/05/10 and 1409/05/10, so the range runs
    // from 1394/05/10 to 1410/12/29.
    return {std::min(defaultFirst(), shiftYears(today, -10)), std::max(defaultLast(), shiftYears(today, 5))};
}

JalaliDateRange JalaliDateRange::standard() { return defaultFor(JalaliDate::fromDateTime(Clock::instance().now())); }

JalaliDateRange JalaliDateRange::of(const std::optional<JalaliDate> &first, const std::optional<JalaliDate> &last) {
    JalaliDateRange range;
    // The clock is read only when a bound is missing or invalid; the valid bounds then overwrite
    // their half of the default.
    if (!first || !first->isValid() || !last || !last->isValid()) range = standard();
    if (first && first->isValid()) range.first = *first;
    if (last && last->isValid()) range.last = *last;
    // A first bound of 1420/01/01 with no last one can pass the default end of 1410/12/29; the
    // range then shrinks to that single day.
    if (range.last < range.first) range.last = range.first;
    return range;
}

JalaliDate JalaliDateRange::clamp(const JalaliDate &date) const {
    if (date < first) return first;
    if (date > last) return last;
    return date;
}

JalaliPickerSelection::JalaliPickerSelection(const JalaliDate &initial, const JalaliDateRange &range) : m_range(range) {
    const JalaliDate start = range.clamp(initial);
    m_year = start.year();
    m_month = start.month();
    m_day = start.day();
}

JalaliDate JalaliPickerSelection::date() const {
    return JalaliDate::fromParts(m_year, m_month, m_day).value_or(m_range.first);
}

int JalaliPickerSelection::yearCount() const { return m_range.last.year() - m_range.first.year() + 1; }

// Only the first year cuts off early months. With a range of 1403/11/20 to 1404/02/10, 1403 offers
// months 11 to 12 and 1404 offers 1 to 2.
int JalaliPickerSelection::firstMonth() const { return m_year == m_range.first.year() ? m_range.first.month() : 1; }

int JalaliPickerSelection::lastMonth() const { return m_year == m_range.last.year() ? m_range.last.month() : 12; }

int JalaliPickerSelection::firstDay() const {
    return m_year == m_range.first.year() && m_month == m_range.first.month() ? m_range.first.day() : 1;
}

int JalaliPickerSelection::lastDay() const {
    return m_year == m_range.last.year() && m_month == m_range.last.month() ? m_range.last.day()
                                                                            : JalaliDate::monthLength(m_year, m_month);
}

QStringList JalaliPickerSelection::yearLabels() const {
    return numberLabels(m_range.first.year(), m_range.last.year());
}

QStringList JalaliPickerSelection::monthLabels() const {
    // The name list counts from 0 and months from 1: for months 11 to 12 this takes 2 names from
    // index 10.
    return jalaliMonthNames().mid(firstMonth() - 1, lastMonth() - firstMonth() + 1);
}

QStringList JalaliPickerSelection::dayLabels() const { return numberLabels(firstDay(), lastDay()); }

void JalaliPickerSelection::selectYearRow(int row) {
    m_year = std::clamp(m_range.first.year() + row, m_range.first.year(), m_range.last.year());
    clampDay();
}

void JalaliPickerSelection::selectMonthRow(int row) {
    m_month = std::clamp(firstMonth() + row, firstMonth(), lastMonth());
    clampDay();
}

void JalaliPickerSelection::selectDayRow(int row) { m_day = std::clamp(firstDay() + row, firstDay(), lastDay()); }

void JalaliPickerSelection::clampDay() {
    // The month must settle first, because the day bounds are read from it. In the range
    // 1403/11/20 to 1404/02/10, turning 1403/12/25 to 1404 gives month 2, then day 10. The old
    // values are not remembered, so turning back does not restore them.
    m_month = std::clamp(m_month, firstMonth(), lastMonth());
    m_day = std::clamp(m_day, firstDay(), lastDay());
}
