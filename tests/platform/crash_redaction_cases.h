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
        {"bare jwt", QStringLiteral("token was ") + kJwt + QStringLiteral(" now"),
         QStringLiteral("token was [REDACTED_JWT] now")},
        {"jwt part too short", QStringLiteral("eyJhbGciOiJIUzI1.eyJzdWIi.SflKxwRJSMeKKF"),
         QStringLiteral("eyJhbGciOiJIUzI1.eyJzdWIi.SflKxwRJSMeKKF")},
        {"jwt prefix other case", QStringLiteral("EYJhbGciOiJIUzI1.eyJzdWIiOiIxMjM0.SflKxwRJSMeKKF"),
         QStringLiteral("EYJhbGciOiJIUzI1.eyJzdWIiOiIxMjM0.SflKxwRJSMeKKF")},
        {"json fields", QStringLiteral(R"({"access_token":"a1","refresh_token": "r\"2","user":"ali","pin":"1234"})"),
         QStringLiteral(
             R"({"access_token":"[REDACTED]","refresh_token": "[REDACTED]","user":"ali","pin":"[REDACTED]"})")},
        {"json numbers", QStringLiteral(R"({"otp": 123456, "code":99, "amount": 5})"),
         QStringLiteral(R"({"otp": [REDACTED], "code":[REDACTED], "amount": 5})")},
        {"json any case", QStringLiteral(R"({"Password":"p@ss","TOKEN":"t"})"),
         QStringLiteral(R"({"Password":"[REDACTED]","TOKEN":"[REDACTED]"})")},
        {"escaped json", QStringLiteral(R"(body: "{\"token\":\"abc\",\"id\":1}")"),
         QStringLiteral(R"(body: "{\"token\":\"[REDACTED]\",\"id\":1}")")},
        {"json cut inside value", QStringLiteral(R"({"refresh_token":"abcdef)"),
         QStringLiteral(R"({"refresh_token":"[REDACTED])")},
        {"similar names kept",
         QStringLiteral(R"({"token_type":"bearer","national_id_hash":"h","zip_code":"1","codes":2,"pinned":"y"})"),
         QStringLiteral(R"({"token_type":"bearer","national_id_hash":"h","zip_code":"1","codes":2,"pinned":"y"})")},
        {"camel case json", QStringLiteral(R"({"accessToken":"a1","refreshToken":"r2","userName":"ali"})"),
         QStringLiteral(R"({"accessToken":"[REDACTED]","refreshToken":"[REDACTED]","userName":"ali"})")},
        {"camel case query", QStringLiteral("GET /auth?accessToken=a1&refreshToken=r2&lang=fa"),
         QStringLiteral("GET /auth?accessToken=[REDACTED]&refreshToken=[REDACTED]&lang=fa")},
        {"basic authorization", QStringLiteral("Authorization: Basic dXNlcjpwYXNz= sent"),
         QStringLiteral("Authorization: Basic [REDACTED] sent")},
        {"basic authorization in json", QStringLiteral(R"(headers {"authorization":"basic dXNlcjpwYXNz"})"),
         QStringLiteral(R"(headers {"authorization":"basic [REDACTED]"})")},
        {"basic elsewhere kept", QStringLiteral("Basic checks failed: 3"), QStringLiteral("Basic checks failed: 3")},
        {"otp and code query", QStringLiteral("POST /verify?phone=0912&otp=123456&CODE=9981#x"),
         QStringLiteral("POST /verify?phone=0912&otp=[REDACTED]&CODE=[REDACTED]#x")},
        {"password in url", QStringLiteral("https://api.example/login?user=ali&password=hunter2 failed"),
         QStringLiteral("https://api.example/login?user=ali&password=[REDACTED] failed")},
        {"names without case or underscores",
         QStringLiteral(
             R"({"national_id":"0012345678","NationalCode":"001","new_password":"n","PinCode":"1","pin_code":2})"),
         QStringLiteral(R"({"national_id":"[REDACTED]","NationalCode":"[REDACTED]","new_password":"[REDACTED]",)"
                        R"("PinCode":"[REDACTED]","pin_code":[REDACTED]})")},
        {"escaped camel case", QStringLiteral(R"(body: "{\"newPassword\":\"s3cret\",\"otp\":12}")"),
         QStringLiteral(R"(body: "{\"newPassword\":\"[REDACTED]\",\"otp\":[REDACTED]}")")},
        {"bearer inside a secret field", QStringLiteral(R"({"access_token":"Bearer abc","note":"x"})"),
         QStringLiteral(R"({"access_token":"[REDACTED]","note":"x"})")},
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
