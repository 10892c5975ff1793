/*
 * Holds a JSON value whose objects keep their members in the order they were inserted. m_type
 * tells which member carries the value; a list uses m_items, and an object pairs m_keys with
 * m_items by index. Conversion from and to Qt values, writing and comparison all walk the tree
 * recursively. Lookups on a value of the wrong type give an empty result or a fallback, whereas
 * insert and append turn the value into the container they need.
 */
#include "core/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include "core/utils/safe_numeric.h"

#include <charconv>
#include <cmath>

OrderedJson OrderedJson::fromJsonValue(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Null: return OrderedJson(nullptr);
    case QJsonValue::Bool: return OrderedJson(value.toBool());
    case QJsonValue::Double: {
        // The 9.0e18 limit keeps the number inside the qint64 range, which ends near 9.22e18. So
        // 3.0 becomes the integer 3, while 2.5 and 1e19 stay doubles.
        const double d = value.toDouble();
        // Whole numbers stay integers (Qt keeps them exactly up to 64 bits).
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18)
            return OrderedJson(value.toInteger(truncateToInt64(d)));
        return OrderedJson(d);
    }
    case QJsonValue::String: return OrderedJson(value.toString());
    case QJsonValue::Array: {
        OrderedJson out = array();
        const QJsonArray a = value.toArray();
        for (const QJsonValue &v : a) out.append(fromJsonValue(v));
        return out;
    }
    case QJsonValue::Object: {
        OrderedJson out = object();
        const QJsonObject o = value.toObject();
        // QJsonObject iterates in key order, so the members arrive sorted, not in the order of the
        // text they were parsed from.
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) out.insert(it.key(), fromJsonValue(it.value()));
        return out;
    }
    case QJsonValue::Undefined: break;
    }
    return OrderedJson();
}

// Only number types convert; a string such as "5" gives the fallback. Integers beyond 2^53 may
// lose their last digits.
double OrderedJson::toDouble(double fallback) const {
    if (m_type == Type::Integer) return static_cast<double>(m_integer);
    if (m_type == Type::Double) return m_double;
    return fallback;
}

OrderedJson &OrderedJson::insert(const QString &key, OrderedJson value) {
    // Any other value is discarded here: inserting into a list drops its items and starts an empty
    // object.
    if (m_type != Type::Object) {
        *this = object();
    }
    // An existing key keeps its place and only its value changes: inserting a, b and then a again
    // leaves the order a, b. The search is linear, so filling a large object costs time quadratic
    // in its size.
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == key) {
            m_items[i] = std::move(value);
            return *this;
        }
    }
    // Key and value are added together; the other methods rely on m_keys[i] naming m_items[i].
    m_keys.push_back(key);
    m_items.push_back(std::move(value));
    return *this;
}

bool OrderedJson::contains(const QString &key) const {
    if (m_type != Type::Object) return false;
    for (const QString &k : m_keys)
        if (k == key) return true;
    return false;
}

OrderedJson OrderedJson::value(const QString &key) const {
    // The member is returned by value, so changing the result leaves this object as it was. A
    // missing key gives a default-constructed value; contains() tells whether the key is there.
    if (m_type != Type::Object) return {};
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key) return m_items[i];
    return {};
}

bool OrderedJson::remove(const QString &key) {
    if (m_type != Type::Object) return false;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == key) {
            // Both erasures must use the same index, or every later key would name its neighbour's
            // value. The remaining members keep their order.
            m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(i));
            m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

QList<QString> OrderedJson::keys() const {
    // Members holding an undefined value are listed and counted by size() too, although write()
    // leaves them out.
    if (m_type != Type::Object) return {};
    return QList<QString>(m_keys.begin(), m_keys.end());
}

OrderedJson &OrderedJson::append(OrderedJson value) {
    // As with insert, a value of another type is replaced, here by an empty list.
    if (m_type != Type::Array) *this = array();
    m_items.push_back(std::move(value));
    return *this;
}

qsizetype OrderedJson::size() const {
    if (m_type != Type::Array && m_type != Type::Object) return 0;
    return static_cast<qsizetype>(m_items.size());
}

OrderedJson OrderedJson::at(qsizetype index) const {
    if (m_type != Type::Array || index < 0 || index >= size()) return {};
    return m_items[static_cast<size_t>(index)];
}

OrderedJson &OrderedJson::operator[](qsizetype index) {
    // Q_ASSERT is compiled out of release builds, so the caller must make sure of the type and the
    // index; at() is the variant that checks them at run time.
    Q_ASSERT(m_type == Type::Array && index >= 0 && index < size());
    return m_items[static_cast<size_t>(index)];
}

namespace {

void writeString(QByteArray &out, const QString &text) {
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    // Runs of characters that need no escape are copied at once.
    qsizetype plainFrom = 0;
    // For a"b the quote at index 1 first copies "a", then writes the escape and sets plainFrom to
    // 2; the call after the loop copies "b".
    const auto flushPlain = [&](qsizetype upTo) {
        if (upTo > plainFrom) out.append(utf8.constData() + plainFrom, upTo - plainFrom);
    };
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // The unsigned cast matters: bytes of multi-byte UTF-8 characters are 0x80 and above, and
        // as negative chars they would pass for control characters below 0x20.
        const auto c = static_cast<unsigned char>(utf8.at(i));
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        flushPlain(i);
        plainFrom = i + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default: {
            static const char hex[] = "0123456789abcdef";
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        }
        }
    }
    flushPlain(utf8.size());
    out.append('"');
}

} // namespace

void OrderedJson::write(QByteArray &out) const {
    switch (m_type) {
    case Type::Undefined:
    // Inside a list an undefined item is written as null too, so the items after it keep their
    // positions.
    case Type::Null: out.append("null"); return;
    case Type::Bool: out.append(m_bool ? "true" : "false"); return;
    case Type::Integer: {
        // The longest 64-bit integer text, -9223372036854775808, has 20 characters, so 24 are
        // enough. to_chars adds no terminator; the length comes from the returned pointer.
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, m_integer);
        out.append(digits, written.ptr - digits);
        return;
    }
    case Type::Double:
        // The shortest form that reads back as the same double is written, so 0.1 stays 0.1. JSON
        // has no NaN or infinity, so those become null.
        if (std::isfinite(m_double))
            out.append(QByteArray::number(m_double, 'g', QLocale::FloatingPointShortest));
        else
            out.append("null");
        return;
    case Type::String: writeString(out, m_string); return;
    case Type::Array: {
        out.append('[');
        bool first = true;
        for (const OrderedJson &item : m_items) {
            if (!first) out.append(',');
            first = false;
            item.write(out);
        }
        out.append(']');
        return;
    }
    case Type::Object: {
        out.append('{');
        bool first = true;
        for (size_t i = 0; i < m_keys.size(); ++i) {
            // The skip comes before the comma logic, so an undefined first member leaves no stray
            // comma behind.
            if (m_items[i].isUndefined()) continue;
            if (!first) out.append(',');
            first = false;
            writeString(out, m_keys[i]);
            out.append(':');
            m_items[i].write(out);
        }
        out.append('}');
        return;
    }
    }
}

QByteArray OrderedJson::toJson() const {
    QByteArray out;
    write(out);
    return out;
}

QJsonValue OrderedJson::toJsonValue() const {
    switch (m_type) {
    case Type::Undefined: return QJsonValue(QJsonValue::Undefined);
    case Type::Null: return QJsonValue(QJsonValue::Null);
    case Type::Bool: return QJsonValue(m_bool);
    case Type::Integer: return QJsonValue(m_integer);
    case Type::Double: return QJsonValue(m_double);
    case Type::String: return QJsonValue(m_string);
    case Type::Array: {
        QJsonArray a;
        for (const OrderedJson &item : m_items) a.append(item.toJsonValue());
        return a;
    }
    case Type::Object: {
        QJsonObject o;
        // QJsonObject sorts its keys, so the insertion order is lost on this path; toJson() is the
        // one that keeps it.
        for (size_t i = 0; i < m_keys.size(); ++i)
            if (!m_items[i].isUndefined()) o.insert(m_keys[i], m_items[i].toJsonValue());
        return o;
    }
    }
    return {};
}

bool OrderedJson::operator==(const OrderedJson &other) const {
    // Types are compared before values, so the integer 1 and the double 1.0 are not equal.
    if (m_type != other.m_type) return false;
    switch (m_type) {
    case Type::Undefined:
    case Type::Null: return true;
    case Type::Bool: return m_bool == other.m_bool;
    case Type::Integer: return m_integer == other.m_integer;
    case Type::Double: return m_double == other.m_double;
    case Type::String: return m_string == other.m_string;
    case Type::Array:
    // Keys are compared position by position, so two objects with the same members in a different
    // order differ. Undefined members count as well, even though both objects may write the same
    // text.
    case Type::Object: return m_keys == other.m_keys && m_items == other.m_items;
    }
    return false;
}
