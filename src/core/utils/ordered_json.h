#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>

#include <concepts>
#include <limits>
#include <type_traits>
#include <vector>

// A JSON value whose objects keep their keys in insertion order. QJsonObject sorts its keys;
// request bodies and stored records whose key order is fixed are built with this type and
// written with toJson().
class OrderedJson {
public:
    enum class Type { Undefined, Null, Bool, Integer, Double, String, Array, Object };

    OrderedJson() = default; // undefined: "no value"
    OrderedJson(std::nullptr_t) : m_type(Type::Null) {}
    OrderedJson(bool value) : m_type(Type::Bool), m_bool(value) {}
    template<std::integral I>
    requires(!std::same_as<I, bool>) OrderedJson(I value) {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(qint64)) {
            if (value > static_cast<std::make_unsigned_t<qint64>>(std::numeric_limits<qint64>::max())) {
                m_type = Type::Double; // beyond 64-bit signed range: kept as a number all the same
                m_double = static_cast<double>(value);
                return;
            }
        }
        m_type = Type::Integer;
        m_integer = static_cast<qint64>(value);
    }
    OrderedJson(double value) : m_type(Type::Double), m_double(value) {}
    OrderedJson(const QString &value) : m_type(Type::String), m_string(value) {}
    OrderedJson(const char16_t *value) : OrderedJson(QString::fromUtf16(value)) {}
    OrderedJson(const char *utf8) : OrderedJson(QString::fromUtf8(utf8)) {}

    static OrderedJson object() { return OrderedJson(Type::Object); }
    static OrderedJson array() { return OrderedJson(Type::Array); }
    // Converts a Qt JSON value; object keys come in QJsonObject's (sorted) order.
    static OrderedJson fromJsonValue(const QJsonValue &value);

    Type type() const { return m_type; }
    bool isUndefined() const { return m_type == Type::Undefined; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isNumber() const { return m_type == Type::Integer || m_type == Type::Double; }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }

    bool toBool(bool fallback = false) const { return isBool() ? m_bool : fallback; }
    double toDouble(double fallback = 0) const;
    QString toString() const { return isString() ? m_string : QString(); }

    // Objects. insert() replaces the value of an existing key in place and appends a new key.
    OrderedJson &insert(const QString &key, OrderedJson value);
    bool contains(const QString &key) const;
    // The value under the key, or an undefined value.
    OrderedJson value(const QString &key) const;
    bool remove(const QString &key);
    QList<QString> keys() const;

    // Arrays.
    OrderedJson &append(OrderedJson value);
    qsizetype size() const;
    OrderedJson at(qsizetype index) const;
    OrderedJson &operator[](qsizetype index);

    // Compact JSON text in UTF-8. An undefined value writes as null; so does a double that is
    // not finite (JSON has no form for it). Undefined members of objects are left out.
    QByteArray toJson() const;
    QJsonValue toJsonValue() const;

    bool operator==(const OrderedJson &other) const;

private:
    explicit OrderedJson(Type type) : m_type(type) {}
    void write(QByteArray &out) const;

    Type m_type = Type::Undefined;
    bool m_bool = false;
    qint64 m_integer = 0;
    double m_double = 0;
    QString m_string;
    std::vector<OrderedJson> m_items; // array elements, or object values
    std::vector<QString> m_keys;      // object keys, parallel to m_items
};
