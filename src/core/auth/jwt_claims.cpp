/*
 * Turns the payload part of a token into a JSON object and takes single text claims out of it.
 * Both public lookups go through textClaim, which decodes the token anew each time, so nothing is
 * kept between calls. A malformed token and an absent claim give the same empty result.
 */
#include "core/auth/jwt_claims.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

std::optional<QJsonObject> JwtClaims::payload(const QString &token) {
    if (token.isEmpty()) return std::nullopt;
    const QList<QStringView> parts = QStringView(token).split(QLatin1Char('.'));
    if (parts.size() < 2) return std::nullopt;
    for (const QChar c : parts.at(1))
        if (c.unicode() > 0x7F) return std::nullopt; // not base64url
    // The padding is put back for the decoder: 10 characters get two '=' to reach 12.
    QByteArray encoded = parts.at(1).toLatin1();
    while (encoded.size() % 4 != 0) encoded.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64UrlEncoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    // Stateless makes a sequence cut off at the end an error. Decoding runs when the result is
    // turned into a QString, so hasError() must be asked after that.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString json = utf8.decode(*decoded);
    if (utf8.hasError()) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

std::optional<QString> JwtClaims::textClaim(const QString &token, const QString &claim) {
    const auto claims = payload(token);
    if (!claims) return std::nullopt;
    const QJsonValue value = claims->value(claim);
    // A claim holding the number 42 gives none; it is not converted.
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
