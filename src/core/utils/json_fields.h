#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// Typed reads of JSON object fields. A missing key or a null value reads as absent; a value
// of another kind throws TypeError naming the key.
namespace json_fields {

std::optional<double> optionalNumber(const QJsonObject &object, const QString &key);
// The number truncated toward zero (saturating at the 64-bit range; NaN cannot occur in JSON).
std::optional<qint64> optionalTruncatedInt(const QJsonObject &object, const QString &key);
std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
std::optional<bool> optionalBool(const QJsonObject &object, const QString &key);
// The objects of the list under the key: none when it is missing or null; TypeError when it
// is not a list or holds anything but objects.
QList<QJsonObject> objectList(const QJsonObject &object, const QString &key);

// The same reads of a value already taken from its object under `key`.
std::optional<qint64> optionalTruncatedIntValue(const QJsonValue &value, QLatin1String key);
std::optional<QString> optionalStringValue(const QJsonValue &value, QLatin1String key);

// The members of an object under the given names, read in one pass over the object; a
// missing one reads as null. A lookup by name searches the object and decodes its keys
// again each time, which costs more than reading every key once.
template<std::size_t N>
std::array<QJsonValue, N> membersOf(const QJsonObject &json, const std::array<QLatin1String, N> &names) {
    std::array<QJsonValue, N> found;
    for (auto member = json.constBegin(); member != json.constEnd(); ++member) {
        const QString key = member.key();
        for (std::size_t i = 0; i < N; ++i)
            if (key.size() == names[i].size() && key == names[i]) {
                found[i] = member.value();
                break;
            }
    }
    return found;
}

} // namespace json_fields

// An ISO-8601 date-time ("2024-03-05T10:00:00Z", with an offset, or without a zone for local
// time; a blank instead of "T" and up to microsecond fractions are accepted). Nothing when
// the text does not parse.
std::optional<QDateTime> parseIsoDateTime(const QString &text);
