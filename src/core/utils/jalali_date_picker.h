#pragma once

#include "core/utils/jalali_date.h"

#include <QStringList>

// The bounds of the date picker, both ends included.
struct JalaliDateRange {
    JalaliDate first;
    JalaliDate last;

    // The range offered when the caller gives no bounds: from the earlier of 1400/01/01 and
    // ten years before `today`, to the later of 1410/12/29 and five years after `today`, so
    // the offer never runs out as the years pass.
    static JalaliDateRange defaultFor(const JalaliDate &today);
    // The default range for today on the active clock.
    static JalaliDateRange standard();
    // The given bounds with the default for a missing one. A last bound before the first
    // is taken as the first, so the range never becomes empty.
    static JalaliDateRange of(const std::optional<JalaliDate> &first, const std::optional<JalaliDate> &last);

    // `date` moved into the range.
    JalaliDate clamp(const JalaliDate &date) const;
};

// The selection of the three-wheel picker: a year, month and day inside a range. The
// wheels list only the months and days the range allows in the selected year and month;
// turning the year or month keeps the other parts as close as the new lists allow.
class JalaliPickerSelection {
public:
    // Starts on `initial`, clamped into the range.
    JalaliPickerSelection(const JalaliDate &initial, const JalaliDateRange &range);

    const JalaliDateRange &range() const { return m_range; }
    int year() const { return m_year; }
    int month() const { return m_month; }
    int day() const { return m_day; }
    JalaliDate date() const;

    int yearCount() const;
    // The months offered in the selected year and the days offered in the selected month.
    int firstMonth() const;
    int lastMonth() const;
    int firstDay() const;
    int lastDay() const;

    // The row of each wheel that stands under the selection band.
    int yearRow() const { return m_year - m_range.first.year(); }
    int monthRow() const { return m_month - firstMonth(); }
    int dayRow() const { return m_day - firstDay(); }

    // The wheel labels: years and days in Persian digits, months by name.
    QStringList yearLabels() const;
    QStringList monthLabels() const;
    QStringList dayLabels() const;

    // A wheel reports its selected row.
    void selectYearRow(int row);
    void selectMonthRow(int row);
    void selectDayRow(int row);

private:
    void clampDay();

    JalaliDateRange m_range;
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
};
