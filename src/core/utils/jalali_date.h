#pragma once

#include <QMetaType>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

// A date of the Jalali (Solar Hijri) calendar: year, month 1..12, day. Conversions go
// through Qt's Jalali calendar; a default-constructed date is invalid.
class JalaliDate {
public:
    JalaliDate() = default;

    // A validated date; nothing when the day does not exist.
    static std::optional<JalaliDate> fromParts(int year, int month, int day);
    // The Jalali date of a Gregorian day.
    static JalaliDate fromDate(const QDate &date);
    // The Jalali date of the local calendar day of an instant.
    static JalaliDate fromDateTime(const QDateTime &time);

    static bool isLeapYear(int year);
    // 31 days in months 1 to 6, 30 in 7 to 11, 30 or 29 in month 12 by the leap year.
    static int monthLength(int year, int month);

    int year() const { return m_year; }
    int month() const { return m_month; }
    int day() const { return m_day; }
    bool isValid() const { return m_month != 0; }
    bool isLeapYear() const { return isLeapYear(m_year); }

    // The Gregorian day; invalid for an invalid date.
    QDate toDate() const;
    // Local midnight (the start of the local day) of the date.
    QDateTime toLocalDateTime() const;

    auto operator<=>(const JalaliDate &) const = default;

private:
    JalaliDate(int year, int month, int day) : m_year(year), m_month(month), m_day(day) {}

    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
};

// Month names, index 0 for Farvardin.
const QStringList &jalaliMonthNames();

// Year, "/", month and day zero-filled to two digits, in Persian digits: ۱۴۰۳/۰۵/۰۹.
QString formatJalali(const JalaliDate &date);
// The local day by formatJalali, " — ", and the local time as HH:mm:ss in Persian digits.
QString formatJalaliDateTime(const QDateTime &time);
// The Jalali date of the instant's local calendar day.
JalaliDate dateTimeToJalali(const QDateTime &time);

Q_DECLARE_METATYPE(JalaliDate)
