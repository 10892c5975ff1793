/*
 * Prepares the birth-date picker from a field's text and tests the form of such a text; the two
 * read the text separately, and only the picker's path consults the calendar.
 */
#include "core/utils/birth_date.h"

#include "core/validation/persian_digits.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

std::optional<JalaliDate> parseJalaliText(const QString &text) {
    const QStringList parts = normalisePersianDigits(text).split(QLatin1Char('/'));
    if (parts.size() != 3) return std::nullopt;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    return JalaliDate::fromParts(values[0], values[1], values[2]);
}

} // namespace

BirthDatePickerSetup birthDatePickerSetup(const QString &currentText, const JalaliDate &today) {
    BirthDatePickerSetup setup;
    // With today in 1403, the picker opens at 1378/1/1 and offers dates from 1283/1/1.
    setup.initial = JalaliDate::fromParts(today.year() - 25, 1, 1).value_or(JalaliDate());
    if (const std::optional<JalaliDate> current = parseJalaliText(currentText)) setup.initial = *current;
    setup.first = JalaliDate::fromParts(today.year() - 120, 1, 1).value_or(JalaliDate());
    setup.last = today;
    return setup;
}

bool isBirthDateText(const QString &text) {
    // Only the shape is tested: 1403/13/40 matches although no such day exists.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}/[0-9]{1,2}/[0-9]{1,2}$"));
    return pattern.match(text).hasMatch();
}
