/*
 * Checks how AuthApi writes its requests and reads its answers, with each call going through the
 * fixture's client to a scripted server. Key lists are compared in the order they were sent, with
 * the device keys last where an endpoint takes them, so moving a field in a body breaks a test
 * even if the JSON means the same. The answers cover missing keys, wrong types and an empty body.
 * The last test needs no server: it checks which error texts count as "a code was sent a moment
 * ago".
 */
#include "auth_test_support.h"
#include "core/auth/auth_api.h"
#include "features/auth/data/auth_error_messages.h"
#include "support/test_registry.h"

#include <QTest>

using namespace authtest;

// recentlySentRefusals has a column of this type, and QTest keeps column values in the meta-type
// system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

// The sign-in endpoints against the stand-in server: bodies key for key, answers decoded.
class AuthApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneTimeCodeBodies() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        f.server.on("POST", "/api/v1/auth/otp/send", ScriptedResponse::empty(200));
        // The answer for an unknown phone: a registration token in place of a session, so the
        // access token and hash_id are missing on purpose.
        f.server.on("POST", "/api/v1/auth/otp/verify",
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("registration_required"), true},
                                                       {QStringLiteral("registration_token"), QStringLiteral("rt")}}));
        AuthApi api(f.dio());

        awaitTask(api.sendOtp(QStringLiteral("09121234567"), QString(), false, true));
        awaitTask(api.sendOtp(QStringLiteral("09121234567"), QStringLiteral("hash"), true, true));
        const auto sends = f.server.requestsTo(QStringLiteral("/api/v1/auth/otp/send"));
        QCOMPARE(sends.size(), 2);
        // The empty hash passed in the first call leaves app_hash out of the body; it is not sent
        // as an empty string.
        QCOMPARE(sentKeys(sends[0]), QStringList({"phone", "signup", "second_account"}));
        QCOMPARE(sends[0].json()[QStringLiteral("signup")].toBool(), true);
        // The two flags differ in the first call, so swapped arguments would show here.
        QCOMPARE(sends[0].json()[QStringLiteral("second_account")].toBool(), false);
        QCOMPARE(sentKeys(sends[1]), QStringList({"phone", "signup", "second_account", "app_hash"}));

        const AuthTokenPair pair =
            awaitTask(api.verifyOtp(QStringLiteral("123456"), QStringLiteral("09121234567"), false));
        const RecordedRequest verify = f.server.requestsTo(QStringLiteral("/api/v1/auth/otp/verify")).value(0);
        // The device keys follow the call's own keys, in the order deviceFields gives them.
        QCOMPARE(sentKeys(verify), QStringList({"phone", "code", "signup"}) + deviceKeys());
        QCOMPARE(verify.json()[QStringLiteral("code")].toString(), QStringLiteral("123456"));
        QVERIFY(pair.registrationRequired);
        QCOMPARE(pair.registrationToken, QStringLiteral("rt"));
        QCOMPARE(pair.accessToken, QString()); // absent: empty
        // A missing hash_id stays an empty optional, unlike the missing access token, which
        // becomes an empty string.
        QVERIFY(!pair.hashId);
    }

    void registrationBody_data() {
        QTest::addColumn<RegistrationDetails>("details");
        QTest::addColumn<QStringList>("keys");
        RegistrationDetails bare;
        bare.registrationToken = QStringLiteral("rt");
        bare.nationalId = QStringLiteral("0012345678");
        bare.role = QStringLiteral("seller");
        // Two spaces trim down to an empty name. The key is still sent, since display_name belongs
        // to the fixed part of the body.
        bare.displayName = QStringLiteral("  ");
        // The family name, birth date, first and last name and portrait are empty here, and their
        // keys must be left out.
        QTest::newRow("optional values empty")
            << bare << QStringList({"registration_token", "national_id", "role", "display_name", "name_verified"});
        RegistrationDetails full = bare;
        full.displayName = QStringLiteral(" علی رضایی ");
        full.familyName = QStringLiteral("رضایی");
        full.dateOfBirth = QStringLiteral("1370/01/02");
        full.firstName = QStringLiteral("علی");
        full.lastName = QStringLiteral("رضایی");
        full.avatarBase64 = QStringLiteral("AAAA");
        // The optional keys do not simply follow the fixed ones: family_name and date_of_birth
        // come before name_verified, the rest after it.
        QTest::newRow("every value") << full
                                     << QStringList({"registration_token", "national_id", "role", "display_name",
                                                     "family_name", "date_of_birth", "name_verified", "first_name",
                                                     "last_name", "avatar_base64"});
    }
    void registrationBody() {
        QFETCH(RegistrationDetails, details);
        QFETCH(QStringList, keys);
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        f.server.on("POST", "/api/v1/auth/register/complete",
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("a")},
                                                       {QStringLiteral("refresh_token"), QStringLiteral("r")},
                                                       {QStringLiteral("hash_id"), QStringLiteral("h1")},
                                                       {QStringLiteral("role"), QStringLiteral("seller")}}));
        AuthApi api(f.dio());
        const AuthTokenPair pair = awaitTask(api.completeRegistration(details));
        QCOMPARE(pair.hashId, std::optional<QString>(QStringLiteral("h1")));
        const RecordedRequest sent = f.server.requestsTo(QStringLiteral("/api/v1/auth/register/complete")).value(0);
        // Compares content and order at once: an optional key that is sent empty, or sent in
        // another place, fails here.
        QCOMPARE(sentKeys(sent), keys + deviceKeys());
        const QJsonObject body = sent.json().toObject();
        // The name goes out trimmed, so " علی رضایی " arrives without its outer spaces, and the
        // blank name arrives empty.
        QCOMPARE(body[QStringLiteral("display_name")].toString(), details.displayName.trimmed());
        // The rows set no such value, yet it is sent as true in both.
        QCOMPARE(body[QStringLiteral("name_verified")].toBool(), true);
    }

    void switchAccountBodyAndAnswers() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        // An empty object is an accepted answer: the calls below must not throw although every key
        // is missing.
        f.server.on("POST", "/api/v1/auth/switch-account", ScriptedResponse::json(QJsonObject{}));
        AuthApi api(f.dio());
        awaitTask(api.switchLinkedAccount(QStringLiteral("h2"), QStringLiteral("buyer")));
        awaitTask(api.switchLinkedAccount(QString(), QString()));
        const auto sent = f.server.requestsTo(QStringLiteral("/api/v1/auth/switch-account"));
        QCOMPARE(sentKeys(sent[0]), QStringList({"hash_id", "role"}));
        // With both values empty the body is an empty JSON object, not an empty body and not keys
        // with empty values.
        QCOMPARE(sent[1].body, QByteArray("{}"));

        // A key of another type fails; an empty body fails.
        f.server.enqueue("POST", "/api/v1/auth/switch-account",
                         ScriptedResponse::json(QJsonObject{{QStringLiteral("access_token"), 5}}));
        // The queued answer is used ahead of the standing empty object. The number 5 is not turned
        // into a text: a token of the wrong type has to fail here and not later as a bad bearer.
        QVERIFY_THROWS_EXCEPTION(TypeError, awaitTask(api.switchLinkedAccount(QStringLiteral("h2"), QString())));
        // A 200 without a body is not the same as the empty object accepted above; there is no
        // JSON to read, so it fails as a format error.
        f.server.enqueue("POST", "/api/v1/auth/switch-account", ScriptedResponse::empty(200));
        QVERIFY_THROWS_EXCEPTION(FormatError, awaitTask(api.switchLinkedAccount(QStringLiteral("h2"), QString())));
    }

    void recentlySentRefusals_data() {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<bool>("recent");
        QTest::newRow("none") << std::optional<QString>() << false;
        // An optional that holds an empty text is treated like no text at all.
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        // Upper case must match too, as must the mixed case of the next row, so the comparison
        // cannot depend on case.
        QTest::newRow("cooldown in capitals") << std::optional<QString>(QStringLiteral("RESEND_COOLDOWN")) << true;
        QTest::newRow("recently sent") << std::optional<QString>(QStringLiteral("Code Recently Sent")) << true;
        // Has spaces at both ends and a plain space inside the phrase; the next row has a
        // zero-width non-joiner (U+200C) in that place. Both spellings are common in Persian, so
        // both have to match.
        QTest::newRow("persian with a space")
            << std::optional<QString>(QStringLiteral(u" کد به تازگی ارسال شده است ")) << true;
        QTest::newRow("persian with a non-joiner")
            << std::optional<QString>(QStringLiteral(u"کد به\u200Cتازگی ارسال شده است")) << true;
        // An ordinary refusal must not match, or a real error would be taken for a code that is
        // already on its way.
        QTest::newRow("another refusal") << std::optional<QString>(QStringLiteral("invalid phone")) << false;
    }
    void recentlySentRefusals() {
        QFETCH(std::optional<QString>, text);
        QFETCH(bool, recent);
        QCOMPARE(isOtpRecentlySentError(text), recent);
    }
};

TESSARO_TEST(AuthApiTest)
#include "auth_api_test.moc"
