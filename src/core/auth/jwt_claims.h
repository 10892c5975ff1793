#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Reads single claims from an access token without checking its signature or expiry.
class JwtClaims {
public:
    // The "sub" claim, when it is a text.
    static std::optional<QString> subjectFromAccessToken(const std::optional<QString> &token);
    // The "nid_hash" claim (the account's national-id hash), when it is a text.
    static std::optional<QString> nationalIdHashFromAccessToken(const QString &token);

    // The token's payload (its second part, base64url without padding) when it decodes to a
    // JSON object.
    static std::optional<QJsonObject> payload(const QString &token);

private:
    static std::optional<QString> textClaim(const QString &token, const QString &claim);
};
