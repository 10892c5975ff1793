#pragma once

#include "core/database/sqlite_database.h"

#include <QDateTime>
#include <QList>

#include <optional>
#include <type_traits>

// Encodings of the database's value kinds. Date-times are stored as whole Unix seconds
// (rounded down) and read back as local date-times at that second.
inline qint64 dateTimeToSql(const QDateTime &dt) {
    const qint64 ms = dt.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}
inline QDateTime dateTimeFromSql(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime); }

inline SqlValue toSql(std::nullopt_t) { return std::monostate{}; }
inline SqlValue toSql(const QString &v) { return v; }
inline SqlValue toSql(const char16_t *v) { return QString::fromUtf16(v); }
inline SqlValue toSql(qint64 v) { return v; }
inline SqlValue toSql(int v) { return qint64(v); }
inline SqlValue toSql(double v) { return v; }
inline SqlValue toSql(bool v) { return qint64(v ? 1 : 0); }
inline SqlValue toSql(const QDateTime &v) { return dateTimeToSql(v); }
inline SqlValue toSql(const QByteArray &v) { return v; }
inline SqlValue toSql(const SqlValue &v) { return v; }
template<typename T>
SqlValue toSql(const std::optional<T> &v) {
    return v ? toSql(*v) : SqlValue(std::monostate{});
}

// Encodes the date-times of one row. Turning a local time into seconds asks the C library
// for the zone every time, and a row's dates are often one instant given in a run (made,
// changed and the event itself), so the instant just encoded is reused for the next date
// when Qt says they are equal. The wall-clock check before that keeps the comparison from
// converting both when they plainly differ.
class RowDateTimes {
public:
    SqlValue operator()(const QDateTime &dt) {
        if (m_last && m_last->timeSpec() == dt.timeSpec() && m_last->time() == dt.time() &&
            m_last->date() == dt.date() && *m_last == dt)
            return m_lastSeconds;
        m_lastSeconds = dateTimeToSql(dt);
        m_last = dt;
        return m_lastSeconds;
    }
    template<typename T>
    SqlValue operator()(const std::optional<T> &v) {
        return v ? (*this)(*v) : SqlValue(std::monostate{});
    }

private:
    std::optional<QDateTime> m_last;
    qint64 m_lastSeconds = 0;
};

// Ids as one JSON array, bound where a statement reads `IN (SELECT value FROM json_each(?))`:
// the statement's text stays the same whatever the number of ids.
template<typename Ids>
QString sqlIdArray(const Ids &ids) {
    QString text = QStringLiteral("[");
    for (qint64 id : ids) {
        if (text.size() > 1) text += QLatin1Char(',');
        text += QString::number(id);
    }
    return text + QLatin1Char(']');
}

template<typename T>
QList<SqlValue> toSqlList(const QList<T> &values) {
    QList<SqlValue> out;
    out.reserve(values.size());
    for (const auto &v : values) out.append(toSql(v));
    return out;
}

// One slot of a companion: absent (the write leaves the column out) or present with a
// value. For a nullable column T is std::optional<...>, so a present slot may hold null.
template<typename T>
class Value {
public:
    Value() = default;
    template<typename U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Value>) Value(U &&v)
        : m_value(std::in_place, std::forward<U>(v)) {}

    static Value absent() { return Value(); }

    bool present() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }

    bool operator==(const Value &other) const = default;

private:
    std::optional<T> m_value;
};
