/*
 * Reduces the typed text to ASCII digits, recognises the spelling by digit count and prefix
 * together, and rewrites it to 98 plus the ten local digits before the plus sign is added. Signs,
 * blanks and letters are gone by then, so they neither help nor hinder a match.
 */
#include "core/validation/iran_mobile.h"

#include "core/validation/persian_digits.h"

#include <QRegularExpression>

std::optional<QString> normalizeIranMobile(const QString &text) {
    QString d = asciiDigitsOnly(text);
    const qsizetype n = d.size();
    if (n == 11 && d.startsWith(QLatin1String("09"))) {
        d = QStringLiteral("98") + d.mid(1);
    } else if (n == 10 && d.startsWith(QLatin1Char('9'))) {
        d = QStringLiteral("98") + d;
    } else if (n == 12 && d.startsWith(QLatin1String("989"))) {
        // already in the international form without "+"
    } else if (n == 13 && d.startsWith(QLatin1String("9809"))) {
        // The local number kept its 0 after the country code: 9809123456789 loses its first three
        // digits and becomes 989123456789.
        d = QStringLiteral("98") + d.mid(3);
    } else if (n == 14 && d.startsWith(QLatin1String("00989"))) {
        d = d.mid(2);
    } else if (n == 13 && d.startsWith(QLatin1String("0098"))) {
        d = d.mid(2);
    } else {
        return std::nullopt;
    }
    static const QRegularExpression canonical(QStringLiteral("^\\+989[0-9]{9}$"));
    if (d.size() != 12 || !d.startsWith(QLatin1String("989"))) return std::nullopt;
    const QString result = QLatin1Char('+') + d;
    if (!canonical.match(result).hasMatch()) return std::nullopt;
    return result;
}

bool isValidIranMobile(const QString &text) { return normalizeIranMobile(text).has_value(); }

QString localDigitsFromIranMobile(const QString &text) {
    // Skips the three characters "+98", which leaves ten digits.
    if (const auto canonical = normalizeIranMobile(text)) return canonical->mid(3);
    const QString d = asciiDigitsOnly(text);
    if (d.size() < 11 && d.startsWith(QLatin1Char('9'))) return d;
    if (d.size() == 11 && d.startsWith(QLatin1String("09"))) return d.mid(1);
    // Unfinished input comes back as its digits, so 0912 stays 0912.
    return d;
}
