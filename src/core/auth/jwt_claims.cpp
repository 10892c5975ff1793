#include "core/auth/jwt_claims.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

std::optional<QString> JwtClaims::textClaim(const QString &token, const QString &claim) {
    if (token.isEmpty()) return std::nullopt;
    const QList<QStringView> parts = QStringView(token).split(QLatin1Char('.'));
    if (parts.size() < 2) return std::nullopt;
    for (const QChar c : parts.at(1))
        if (c.unicode() > 0x7F) return std::nullopt; // not base64url
    QByteArray payload = parts.at(1).toLatin1();
    while (payload.size() % 4 != 0) payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString json = utf8.decode(*decoded);
    if (utf8.hasError()) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonValue value = doc.object().value(claim);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

std::optional<QString> JwtClaims::subjectFromAccessToken(const std::optional<QString> &token) {
    if (!token) return std::nullopt;
    return textClaim(*token, QStringLiteral("sub"));
}

std::optional<QString> JwtClaims::nationalIdHashFromAccessToken(const QString &token) {
    return textClaim(token, QStringLiteral("nid_hash"));
}
