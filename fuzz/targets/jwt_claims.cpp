// Claims read from an access token the server handed out (and the keyring gives back).

#include "../support/fuzz_target.h"

#include "core/auth/jwt_claims.h"

#include <QJsonDocument>
#include <QStringDecoder>

TESSARO_FUZZ_TARGET(jwt_claims) {
    // The input as a whole token.
    const QString token = QString::fromUtf8(data);
    JwtClaims::payload(token);
    JwtClaims::subjectFromAccessToken(token);
    JwtClaims::nationalIdHashFromAccessToken(token);

    // The input as a token's payload: a JSON object in valid UTF-8 must read back as the same
    // object, and its "sub" as the subject when it is a text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(data);
    const QByteArray encoded = data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QString wrapped =
        QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(encoded) + QStringLiteral(".c2ln");
    const auto claims = JwtClaims::payload(wrapped);
    QJsonParseError error{};
    const QJsonDocument direct = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (!utf8.hasError() && error.error == QJsonParseError::NoError && direct.isObject()) {
        FUZZ_ASSERT(claims.has_value());
        FUZZ_ASSERT(*claims == direct.object());
        const QJsonValue sub = direct.object().value(QStringLiteral("sub"));
        const auto subject = JwtClaims::subjectFromAccessToken(wrapped);
        FUZZ_ASSERT(subject.has_value() == sub.isString());
        if (subject) FUZZ_ASSERT(*subject == sub.toString());
    }
}
