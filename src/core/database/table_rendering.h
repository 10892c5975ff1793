/*
 * Turns field values into JSON and readable text, and compares and hashes them. Overloads chosen
 * by the field's type do the work, and the std::optional versions handle the empty case before
 * passing the value on to them. Equality and hashing must change together: values that sameValue
 * calls equal need the same hashOf. Whole rows are written from a list of named JSON values,
 * either as an object or as text that keeps the list's order.
 */
#pragma once

// Helpers shared by the row records and companions: JSON values, text forms, equality
// and hashing of field values.

#include "core/database/sql_values.h"

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace table_rendering {

inline QJsonValue jsonValue(qint64 v) { return QJsonValue(v); }
inline QJsonValue jsonValue(double v) { return QJsonValue(v); }
inline QJsonValue jsonValue(bool v) { return QJsonValue(v); }
inline QJsonValue jsonValue(const QString &v) { return QJsonValue(v); }
// Milliseconds since the epoch, rounded down.
inline QJsonValue jsonValue(const QDateTime &v) { return QJsonValue(v.toMSecsSinceEpoch()); }
inline QJsonValue jsonValue(const QByteArray &v) {
    QJsonArray a;
    // The cast keeps bytes in 0 to 255; where char is signed, 0xFF would otherwise come out as -1.
    for (char c : v) a.append(int(static_cast<unsigned char>(c)));
    return a;
}
template<typename T>
QJsonValue jsonValue(const std::optional<T> &v) {
    return v ? jsonValue(*v) : QJsonValue(QJsonValue::Null);
}

inline QString plainText(qint64 v) { return QString::number(v); }
// 17 significant digits are enough to tell any two different doubles apart, at the price of longer
// text: 0.1 gives 0.10000000000000001.
inline QString plainText(double v) { return QString::number(v, 'g', 17); }
inline QString plainText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString plainText(const QString &v) { return v; }
inline QString plainText(const QDateTime &v) { return v.toString(Qt::ISODateWithMs); }
inline QString plainText(const QByteArray &v) {
    QString out = QStringLiteral("[");
    for (int i = 0; i < v.size(); ++i) {
        if (i) out += QStringLiteral(", ");
        out += QString::number(int(static_cast<unsigned char>(v[i])));
    }
    return out + QLatin1Char(']');
}
template<typename T>
QString plainText(const std::optional<T> &v) {
    return v ? plainText(*v) : QStringLiteral("null");
}
template<typename T>
QString slotText(const Value<T> &v) {
    // A present slot holding null reads "Value(null)", which keeps it apart from an absent one.
    return v.present() ? QStringLiteral("Value(") + plainText(v.value()) + QLatin1Char(')')
                       : QStringLiteral("Value.absent()");
}

template<typename T>
bool sameValue(const T &a, const T &b) {
    return a == b;
}
// The same instant in the same kind of time zone.
inline bool sameValue(const QDateTime &a, const QDateTime &b) { return a == b && a.timeSpec() == b.timeSpec(); }
// Byte arrays element by element; an empty array is not null (std::optional tells them apart).
inline bool sameValue(const QByteArray &a, const QByteArray &b) { return a.size() == b.size() && a == b; }
template<typename T>
bool sameValue(const std::optional<T> &a, const std::optional<T> &b) {
    // Two empty optionals are equal; an empty one never equals a present one.
    if (a.has_value() != b.has_value()) return false;
    return !a || sameValue(*a, *b);
}

// The result depends on the order of the arguments, so combine fields in a fixed order.
inline size_t hashCombine(size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }
inline size_t hashOf(qint64 v) { return qHash(v); }
inline size_t hashOf(double v) { return qHash(v == 0.0 ? 0.0 : v); } // 0.0 and -0.0 are equal
inline size_t hashOf(bool v) { return qHash(int(v)); }
inline size_t hashOf(const QString &v) { return qHash(v); }
// The time spec is mixed in because sameValue compares it too.
inline size_t hashOf(const QDateTime &v) { return hashCombine(qHash(v.toMSecsSinceEpoch()), qHash(int(v.timeSpec()))); }
inline size_t hashOf(const QByteArray &v) { return qHash(v); }
template<typename T>
size_t hashOf(const std::optional<T> &v) {
    // Combining with 1 keeps a present value whose own hash is 0 from hashing like an empty
    // optional.
    return v ? hashCombine(1, hashOf(*v)) : 0;
}

} // namespace table_rendering

namespace table_rendering {

using JsonMembers = QList<QPair<QString, QJsonValue>>;

inline QJsonObject jsonObject(const JsonMembers &members) {
    QJsonObject o;
    // A repeated name keeps its last value here, whereas orderedJsonText writes both.
    for (const auto &m : members) o.insert(m.first, m.second);
    return o;
}

// Compact JSON text with the members in the given order (QJsonObject sorts its keys).
inline QByteArray orderedJsonText(const JsonMembers &members) {
    QByteArray out = "{";
    for (int i = 0; i < members.size(); ++i) {
        if (i) out += ',';
        // Wrapping the name in an array lets Qt do the quoting and escaping; the brackets are cut
        // off below. Example: id becomes ["id"], 6 bytes, and mid(1, 4) leaves "id" with its
        // quotes. With the value 7 the member reads "id":7.
        QByteArray key = QJsonDocument(QJsonArray{members[i].first}).toJson(QJsonDocument::Compact);
        QByteArray value = QJsonDocument(QJsonArray{members[i].second}).toJson(QJsonDocument::Compact);
        out += key.mid(1, key.size() - 2) + ':' + value.mid(1, value.size() - 2);
    }
    return out + '}';
}

} // namespace table_rendering
