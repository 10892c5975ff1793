#pragma once

// Cases of the crash report redaction (kept apart from the test class: moc cannot read
// raw string literals).

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

struct RedactionCase {
    const char *name;
    QString input;
    QString expected;
};

inline const QString kSampleJwt =
    QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c");

inline QList<RedactionCase> redactionCases() {
    const QString kJwt = kSampleJwt;
    return {
        {"query token", QStringLiteral("GET /a?token=abc123&page=2 failed"),
         QStringLiteral("GET /a?token=[REDACTED]&page=2 failed")},
        {"query names any case", QStringLiteral("u?Access_Token=x.y&REFRESH_TOKEN=zz#frag next"),
         QStringLiteral("u?Access_Token=[REDACTED]&REFRESH_TOKEN=[REDACTED]#frag next")},
        {"query value ends at blank", QStringLiteral("&token=abc def"), QStringLiteral("&token=[REDACTED] def")},
        {"other parameter kept", QStringLiteral("?mytoken=abc&id=5"), QStringLiteral("?mytoken=abc&id=5")},
        {"bearer", QStringLiteral("Authorization: bearer   abc.DEF_ghi~+/= tail"),
         QStringLiteral("Authorization: bearer   [REDACTED] tail")},
        {"bearer before jwt", QStringLiteral("Bearer ") + kJwt, QStringLiteral("Bearer [REDACTED]")},
        {"bare jwt", QStringLiteral("token was ") + kJwt + QStringLiteral(" now"), QStringLiteral("token was [REDACTED_JWT] now")},
        {"jwt part too short", QStringLiteral("eyJhbGciOiJIUzI1.eyJzdWIi.SflKxwRJSMeKKF"),
         QStringLiteral("eyJhbGciOiJIUzI1.eyJzdWIi.SflKxwRJSMeKKF")},
        {"jwt prefix other case", QStringLiteral("EYJhbGciOiJIUzI1.eyJzdWIiOiIxMjM0.SflKxwRJSMeKKF"),
         QStringLiteral("EYJhbGciOiJIUzI1.eyJzdWIiOiIxMjM0.SflKxwRJSMeKKF")},
        {"json fields", QStringLiteral(R"({"access_token":"a1","refresh_token": "r\"2","user":"ali","pin":"1234"})"),
         QStringLiteral(R"({"access_token":"[REDACTED]","refresh_token": "[REDACTED]","user":"ali","pin":"[REDACTED]"})")},
        {"json numbers", QStringLiteral(R"({"otp": 123456, "code":99, "amount": 5})"),
         QStringLiteral(R"({"otp": [REDACTED], "code":[REDACTED], "amount": 5})")},
        {"json any case", QStringLiteral(R"({"Password":"p@ss","TOKEN":"t"})"),
         QStringLiteral(R"({"Password":"[REDACTED]","TOKEN":"[REDACTED]"})")},
        {"escaped json", QStringLiteral(R"(body: "{\"token\":\"abc\",\"id\":1}")"),
         QStringLiteral(R"(body: "{\"token\":\"[REDACTED]\",\"id\":1}")")},
        {"json cut inside value", QStringLiteral(R"({"refresh_token":"abcdef)"), QStringLiteral(R"({"refresh_token":"[REDACTED])")},
        {"similar names kept", QStringLiteral(R"({"token_type":"bearer","pincode":"x"})"),
         QStringLiteral(R"({"token_type":"bearer","pincode":"x"})")},
    };
}

// The keys of a flat JSON object of texts, in the order they were written.
inline QStringList jsonKeyOrder(const QByteArray &body) {
    static const QRegularExpression key(QStringLiteral(R"KEY((?:^\{|,)"([a-z_]+)":)KEY"));
    QStringList keys;
    auto it = key.globalMatch(QString::fromUtf8(body));
    while (it.hasNext()) keys << it.next().captured(1);
    return keys;
}
