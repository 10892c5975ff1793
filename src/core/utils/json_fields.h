#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// Typed reads of JSON object fields. A missing key or a null value reads as absent; a value
// of another kind throws TypeError naming the key.
namespace json_fields {

std::optional<double> optionalNumber(const QJsonObject &object, const QString &key);
// The number truncated toward zero (saturating at the 64-bit range; NaN cannot occur in JSON).
std::optional<qint64> optionalTruncatedInt(const QJsonObject &object, const QString &key);
std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
std::optional<bool> optionalBool(const QJsonObject &object, const QString &key);

} // namespace json_fields

// An ISO-8601 date-time ("2024-03-05T10:00:00Z", with an offset, or without a zone for local
// time; a blank instead of "T" and up to microsecond fractions are accepted). Nothing when
// the text does not parse.
std::optional<QDateTime> parseIsoDateTime(const QString &text);
