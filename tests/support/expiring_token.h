#pragma once

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// An access token whose payload holds `exp` (seconds since the epoch), unsigned: what the
// client reads of a token to know when it expires.
inline QString accessTokenExpiringAt(const QDateTime &when, const QString &tag = QStringLiteral("t")) {
    const QJsonObject payload{{QStringLiteral("exp"), double(when.toSecsSinceEpoch())}, {QStringLiteral("jti"), tag}};
    const QByteArray body = QJsonDocument(payload)
                                .toJson(QJsonDocument::Compact)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(body) + QStringLiteral(".sig");
}
