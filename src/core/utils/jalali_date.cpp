/*
 * Converts between Gregorian and Jalali dates and writes the latter as text. Leap years and
 * conversions come from one shared Qt calendar, and invalid input yields an empty optional or an
 * invalid date instead of an error. Instants are moved to local time before their day is taken,
 * and digits turn Persian only after the text is assembled.
 */
#include "core/utils/jalali_date.h"

#include "core/utils/number_format.h"

#include <QCalendar>

namespace {

const QCalendar &jalali() {
    static const QCalendar calendar(QCalendar::System::Jalali);
    return calendar;
}

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

} // namespace

std::optional<JalaliDate> JalaliDate::fromParts(int year, int month, int day) {
    // Month 7 has 30 days, so 1403/7/31 is refused here; the calendar's own check then also covers
    // the year.
    if (month < 1 || month > 12 || day < 1 || day > monthLength(year, month)) return std::nullopt;
    if (!jalali().isDateValid(year, month, day)) return std::nullopt;
    return JalaliDate(year, month, day);
}

JalaliDate JalaliDate::fromDate(const QDate &date) {
    if (!date.isValid()) return {};
    const QCalendar::YearMonthDay parts = jalali().partsFromDate(date);
    if (!parts.isValid()) return {};
    return JalaliDate(parts.year, parts.month, parts.day);
}

JalaliDate JalaliDate::fromDateTime(const QDateTime &time) {
    if (!time.isValid()) return {};
    // The day depends on the time zone: 22:00 UTC is already 01:30 of the next day at +03:30.
    return fromDate(time.toLocalTime().date());
}

bool JalaliDate::isLeapYear(int year) { return jalali().isLeapYear(year); }

int JalaliDate::monthLength(int year, int month) {
    if (month >= 1 && month <= 6) return 31;
    if (month >= 7 && month <= 11) return 30;
    if (month == 12) return isLeapYear(year) ? 30 : 29;
    // A month outside 1 to 12 has no days, so no day number can fit it.
    return 0;
}

QDate JalaliDate::toDate() const {
    if (!isValid()) return {};
    return jalali().dateFromParts(m_year, m_month, m_day);
}

QDateTime JalaliDate::toLocalDateTime() const {
    const QDate date = toDate();
    if (!date.isValid()) return {};
    // Where a clock change skips midnight, this is the first moment of the day that exists, such
    // as 01:00.
    return date.startOfDay(Qt::LocalTime);
}

const QStringList &jalaliMonthNames() {
    static const QStringList names = {
        QStringLiteral("فروردین"), QStringLiteral("اردیبهشت"), QStringLiteral("خرداد"), QStringLiteral("تیر"),
        QStringLiteral("مرداد"),   QStringLiteral("شهریور"),   QStringLiteral("مهر"),   QStringLiteral("آبان"),
        QStringLiteral("آذر"),     QStringLiteral("دی"),       QStringLiteral("بهمن"),  QStringLiteral("اسفند"),
    };
    return names;
}

QString formatJalali(const JalaliDate &date) {
    return toPersianNumeral(QString::number(date.year()) + QLatin1Char('/') + twoDigits(date.month()) +
                            QLatin1Char('/') + twoDigits(date.day()));
}

QString formatJalaliDateTime(const QDateTime &time) {
    // Date and time are both read from this one local value, so they cannot fall on different
    // sides of midnight.
    const QDateTime local = time.toLocalTime();
    const QTime t = local.time();
    return formatJalali(JalaliDate::fromDate(local.date())) + QStringLiteral(" — ") +
           toPersianNumeral(twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute()) + QLatin1Char(':') +
                            twoDigits(t.second()));
}

JalaliDate dateTimeToJalali(const QDateTime &time) { return JalaliDate::fromDateTime(time); }
