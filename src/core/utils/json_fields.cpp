/*
 * Reads typed values out of JSON and turns date texts into QDateTime. The field readers share one
 * pattern: undefined or null gives an empty result, and a value of the wrong kind ends in
 * wrongKind, which throws. Reads by object and key and reads of a value already taken out meet in
 * the same templates, so both follow the same rules. Date texts go through up to three stages,
 * from a strict fixed-position reader, through Qt on the unchanged text, to Qt on a rewritten
 * text.
 */
#include "core/utils/json_fields.h"

#include "core/exceptions/app_exceptions.h"
#include "core/utils/safe_numeric.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace json_fields {

namespace {

// Since this never returns, callers can go on to convert the value right after their check.
// `expected` completes the sentence "is not ...", so it carries its own article.
[[noreturn]] void wrongKind(const QString &key, const char *expected) {
    // Both arguments go into one arg() call, so a key that itself contains "%2" is not filled in
    // by the second one.
    throw TypeError(QStringLiteral("JSON field \"%1\" is not %2").arg(key, QLatin1String(expected)));
}

} // namespace

std::optional<double> optionalNumber(const QJsonObject &object, const QString &key) {
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble()) wrongKind(key, "a number");
    return v.toDouble();
}

namespace {

// The key may be a QString or a QLatin1String; the latter becomes a QString only when wrongKind is
// called, so a successful read does not pay for it.
template<typename Key>
std::optional<qint64> truncatedIntOf(const QJsonValue &v, const Key &key) {
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble()) wrongKind(key, "a number");
    // The truncated value is only the fallback toInteger returns for a number that is not whole:
    // 7.9 gives 7. 9007199254740993 comes back exact, although d holds it as 9007199254740992.
    const double d = v.toDouble();
    // Whole numbers are kept exactly by Qt up to 64 bits; others are truncated.
    return v.toInteger(truncateToInt64(d));
}

template<typename Key>
std::optional<QString> stringOf(const QJsonValue &v, const Key &key) {
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    // Nothing is converted between kinds: the number 5 throws here and does not become "5".
    if (!v.isString()) wrongKind(key, "a text");
    return v.toString();
}

} // namespace

std::optional<qint64> optionalTruncatedInt(const QJsonObject &object, const QString &key) {
    return truncatedIntOf(object.value(key), key);
}

std::optional<qint64> optionalTruncatedIntValue(const QJsonValue &value, QLatin1String key) {
    return truncatedIntOf(value, key);
}

std::optional<QString> optionalString(const QJsonObject &object, const QString &key) {
    return stringOf(object.value(key), key);
}

std::optional<QString> optionalStringValue(const QJsonValue &value, QLatin1String key) { return stringOf(value, key); }

std::optional<bool> optionalBool(const QJsonObject &object, const QString &key) {
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isBool()) wrongKind(key, "a bool");
    return v.toBool();
}

QList<QJsonObject> objectList(const QJsonObject &object, const QString &key) {
    QList<QJsonObject> out;
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) return out;
    if (!v.isArray()) wrongKind(key, "a list");
    for (const QJsonValue &element : v.toArray()) {
        // One element of another kind fails the whole read; the objects gathered so far are
        // dropped with the exception.
        if (!element.isObject()) wrongKind(key, "a list of objects");
        out.append(element.toObject());
    }
    return out;
}

} // namespace json_fields

namespace {

// Whether Qt reads the text as it stands: no blank separator and at most three digits of
// fraction (the forms the server sends). Others go through the rewrites below.
bool readableAsIs(const QString &t) {
    // -1 means outside a fraction; from 0 up it counts the digits since the dot. A non-digit
    // resets it, so in ".123+03:30" the digits of the offset are not counted.
    int fractionDigits = -1;
    for (const QChar c : t) {
        if (c == QLatin1Char(' ')) return false;
        if (c == QLatin1Char('.')) {
            fractionDigits = 0;
        } else if (fractionDigits >= 0) {
            if (!c.isDigit())
                fractionDigits = -1;
            else if (++fractionDigits > 3)
                return false;
        }
    }
    return true;
}

// The digits at [from, from + count) as a number, or -1 when one is not an ASCII digit.
int digitsAt(const QString &t, qsizetype from, qsizetype count) {
    // The caller must have checked that the text reaches from + count, as at() needs an index
    // inside the text.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The server's own forms, read directly: "YYYY-MM-DDTHH:MM:SS", optionally with ".fff"
// and then "Z". Nothing for any other text (Qt then reads it).
std::optional<QDateTime> readServerForm(const QString &t) {
    const qsizetype n = t.size();
    // The length is tested first so that the fixed positions exist; 19 is the length of
    // "2024-03-05T10:00:00".
    if (n < 19 || t.at(4) != u'-' || t.at(7) != u'-' || t.at(10) != u'T' || t.at(13) != u':' || t.at(16) != u':')
        return std::nullopt;
    qsizetype at = 19;
    int ms = 0;
    if (at < n && t.at(at) == u'.') {
        // A fraction needs a dot and three digits here. ".5" is too short and is left to Qt;
        // ".1234" leaves a digit over and fails the end check below.
        if (n < at + 4) return std::nullopt;
        ms = digitsAt(t, at + 1, 3);
        if (ms < 0) return std::nullopt;
        at += 4;
    }
    const bool utc = at < n && t.at(at) == u'Z';
    // The text must end here, so one with an offset such as "+03:30" is passed on to Qt.
    if (at + (utc ? 1 : 0) != n) return std::nullopt;
    const int year = digitsAt(t, 0, 4), month = digitsAt(t, 5, 2), day = digitsAt(t, 8, 2);
    const int hour = digitsAt(t, 11, 2), minute = digitsAt(t, 14, 2), second = digitsAt(t, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || second < 0) return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    // An impossible date such as 2024-02-30 gives nothing here, which is not yet a refusal:
    // parseIsoDateTime still tries Qt.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, utc ? Qt::UTC : Qt::LocalTime);
}

} // namespace

std::optional<QDateTime> parseIsoDateTime(const QString &text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (auto direct = readServerForm(t)) return direct;
    // Neither rewrite below could change such a text, so a failed parse at this point is final.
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
    // The extra digits are cut, not rounded: ".999999Z" becomes ".999Z", so the seconds cannot
    // carry over.
    t.replace(longFraction, QStringLiteral("\\1"));
    QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}
