#include "core/utils/json_fields.h"

#include "core/exceptions/app_exceptions.h"
#include "core/utils/safe_numeric.h"

#include <QRegularExpression>

namespace json_fields {

namespace {

[[noreturn]] void wrongKind(const QString &key, const char *expected) {
    throw TypeError(QStringLiteral("JSON field \"%1\" is not %2").arg(key, QLatin1String(expected)));
}

} // namespace

std::optional<double> optionalNumber(const QJsonObject &object, const QString &key) {
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble()) wrongKind(key, "a number");
    return v.toDouble();
}

std::optional<qint64> optionalTruncatedInt(const QJsonObject &object, const QString &key) {
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble()) wrongKind(key, "a number");
    const double d = v.toDouble();
    // Whole numbers are kept exactly by Qt up to 64 bits; others are truncated.
    return v.toInteger(truncateToInt64(d));
}

std::optional<QString> optionalString(const QJsonObject &object, const QString &key) {
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) wrongKind(key, "a text");
    return v.toString();
}

std::optional<bool> optionalBool(const QJsonObject &object, const QString &key) {
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isBool()) wrongKind(key, "a bool");
    return v.toBool();
}

} // namespace json_fields

namespace {

// Whether Qt reads the text as it stands: no blank separator and at most three digits of
// fraction (the forms the server sends). Others go through the rewrites below.
bool readableAsIs(const QString &t) {
    int fractionDigits = -1;
    for (const QChar c : t) {
        if (c == QLatin1Char(' ')) return false;
        if (c == QLatin1Char('.')) {
            fractionDigits = 0;
        } else if (fractionDigits >= 0) {
            if (!c.isDigit()) fractionDigits = -1;
            else if (++fractionDigits > 3) return false;
        }
    }
    return true;
}

} // namespace

std::optional<QDateTime> parseIsoDateTime(const QString &text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (readableAsIs(t)) {
        QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!parsed.isValid()) return std::nullopt;
        return parsed;
    }
    // "2024-03-05 10:00:00" is accepted like "2024-03-05T10:00:00".
    static const QRegularExpression blankSeparator(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) (\\d)"));
    t.replace(blankSeparator, QStringLiteral("\\1T\\2"));
    // Qt reads at most milliseconds: cut longer fractions to three digits.
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    t.replace(longFraction, QStringLiteral("\\1"));
    QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}
