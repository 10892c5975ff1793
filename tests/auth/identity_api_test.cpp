/*
 * Checks the identity calls on two levels. Through IdentityApi and the scripted server it covers
 * the request bodies, the thread an answer is decoded on, empty answers and a 401. Calling the
 * parse functions directly, it covers the details of the text: cutting the portrait out of an
 * answer before it is parsed, the limits of a portrait that is kept, number ranges and wrong
 * types. The flag given to the parsers decides between the two ways: false cuts the portrait, true
 * keeps and decodes it.
 */
#include "auth_test_support.h"
#include "features/auth/data/identity_api.h"
#include "support/test_registry.h"

#include <QTest>
#include <QThread>

using namespace authtest;

namespace {

// An inquiry answer padded with a filler member to exactly `size` bytes.
QByteArray answerOfSize(qsizetype size) {
    // Sizes count UTF-8 bytes, and each Persian letter takes two. The head is 58 bytes and the
    // tail 2, so a size of 8192 gets 8132 filler bytes. A size below 60 could not be met, which
    // the caller's own size check would show.
    const QByteArray head = "{\"first_name\":\"علی\",\"last_name\":\"رضایی\",\"filler\":\"";
    const QByteArray tail = "\"}";
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

} // namespace

// The identity checks: bodies, decoding on the caller or a worker, the portrait cut out of
// customer answers, and failures.
class IdentityApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bodiesOfTheFourCalls() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        const auto matched = ScriptedResponse::json(QJsonObject{{"matched", true}, {"message", "ok"}});
        const auto person = ScriptedResponse::json(QJsonObject{{"first_name", "علی"}});
        f.server.on("POST", "/api/v1/auth/identity/shahkar", matched);
        f.server.on("POST", "/api/v1/users/identity/shahkar", matched);
        f.server.on("POST", "/api/v1/auth/identity/inquiry", person);
        f.server.on("POST", "/api/v1/users/identity/inquiry", person);
        IdentityApi api(f.dio());
        QVERIFY(awaitTask(api.verifyShahkarForSignup(QStringLiteral("0012345678"), QStringLiteral("rt"))).matched);
        QCOMPARE(awaitTask(api.verifyShahkar(QStringLiteral("09121234567"), QStringLiteral("0012345678"))).message,
                 QStringLiteral("ok"));
        // With only a first name in the answer, fullName gives just that name, with no space left
        // where the last name would be.
        QCOMPARE(awaitTask(api.inquireForSignup(QStringLiteral("1370/1/2"), QStringLiteral("0012345678"),
                                                QStringLiteral("rt")))
                     .fullName(),
                 QStringLiteral("علی"));
        awaitTask(api.inquireForContact(QStringLiteral("1370/1/2"), QStringLiteral("0012345678")));

        const auto keysOf = [&](const char *path) {
            return sentKeys(f.server.requestsTo(QString::fromLatin1(path)).value(0));
        };
        // The signup calls identify the person by the registration token, because there is no
        // session yet; the users calls below send no such key.
        QCOMPARE(keysOf("/api/v1/auth/identity/shahkar"), QStringList({"registration_token", "national_id"}));
        QCOMPARE(keysOf("/api/v1/users/identity/shahkar"), QStringList({"national_id", "mobile", "is_company"}));
        QCOMPARE(keysOf("/api/v1/auth/identity/inquiry"),
                 QStringList({"registration_token", "national_id", "birth_date"}));
        QCOMPARE(keysOf("/api/v1/users/identity/inquiry"), QStringList({"national_id", "birth_date"}));
        // The default passed to toBool is true, so a missing key or one that is not a boolean
        // fails the check as well; only a real false passes.
        QCOMPARE(
            f.server.requestsTo(QStringLiteral("/api/v1/users/identity/shahkar"))[0].json()["is_company"].toBool(true),
            false);
    }

    void largeAnswersAreDecodedOnAWorker_data() {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("onWorker");
        // The limit itself still belongs to the caller's thread; a single byte more moves the
        // decoding to a worker.
        QTest::newRow("8192 bytes") << qsizetype(8192) << false;
        QTest::newRow("8193 bytes") << qsizetype(8193) << true;
    }
    void largeAnswersAreDecodedOnAWorker() {
        QFETCH(qsizetype, size);
        QFETCH(bool, onWorker);
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        const QByteArray body = answerOfSize(size);
        // Guards the helper: the rows are one byte apart, so a wrong size would test the wrong
        // side of the limit.
        QCOMPARE(body.size(), size);
        f.server.on("POST", "/api/v1/users/identity/inquiry",
                    ScriptedResponse::bytes(body, "application/json; charset=utf-8"));
        IdentityApi api(f.dio());
        const IdentityInquiryResult result =
            awaitTask(api.inquireForContact(QStringLiteral("1370/1/2"), QStringLiteral("0012345678")));
        QCOMPARE(result.fullName(), QStringLiteral("علی رضایی"));
        // The decoder records the thread it last ran on. The result above has to be the same on
        // both sides; only the thread may differ.
        QCOMPARE(IdentityApi::lastDecodeThreadForTesting() != QThread::currentThread(), onWorker);
    }

    void portraitIsCutOutOfCustomerAnswers_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("lastName");
        // Has spaces around the colon and before the comma. The cut has to take them along and
        // leave exactly one comma between the two names.
        QTest::newRow("between the names")
            << QStringLiteral("{\"first_name\":\"علی\", \"avatar_base64\" : \"AAAA\" , \"last_name\":\"رضایی\"}")
            << QStringLiteral("رضایی");
        // When the last member goes, the comma before it would be left in front of the closing
        // brace and make the JSON invalid, so it has to go as well.
        QTest::newRow("last member") << QStringLiteral("{\"first_name\":\"علی\",\n \"avatar_base64\":\"AAAA\"\n}")
                                     << QString();
        // In the JSON text the inner quotes follow one and three backslashes. An odd number means
        // that the quote is escaped, so the cut must run on to the real closing quote.
        QTest::newRow("escaped quotes in the portrait")
            << QStringLiteral("{\"first_name\":\"علی\",\"avatar_base64\":\"AA\\\"A\\\\\\\"A\",\"last_name\":\"رضایی\"}")
            << QStringLiteral("رضایی");
        // The portrait stands first and is not Base64. It is cut as text and never decoded, so its
        // content cannot make the answer fail.
        QTest::newRow("not a valid portrait, never read")
            << QStringLiteral("{\"avatar_base64\":\"!!not base64!!\",\"first_name\":\"علی\"}") << QString();
    }
    void portraitIsCutOutOfCustomerAnswers() {
        QFETCH(QString, answer);
        QFETCH(QString, lastName);
        const IdentityInquiryResult result = parseIdentityInquiryRequest({false, answer});
        QCOMPARE(result.firstName, QStringLiteral("علی"));
        QCOMPARE(result.lastName, lastName);
        QVERIFY(!result.avatar);
        // Checks the cut by itself, since a missing avatar in the result could also come from a
        // portrait that was kept but not decoded.
        QVERIFY(!stripIdentityAvatarField(answer).contains(QLatin1String("avatar_base64")));
    }

    void textsOtherThanAStringPortraitStayAsTheyAre() {
        const QString nullPortrait = QStringLiteral("{\"first_name\":\"a\",\"avatar_base64\":null}");
        // Only a string value is cut. A null holds no image data, so the text must come back
        // unchanged, character for character.
        QCOMPARE(stripIdentityAvatarField(nullPortrait), nullPortrait);
        QVERIFY(!parseIdentityInquiryRequest({false, nullPortrait}).avatar);
        const QString none = QStringLiteral("{\"first_name\":\"a\"}");
        QCOMPARE(stripIdentityAvatarField(none), none);
    }

    void aGenderThatIsNoIntIsRefused_data() {
        QTest::addColumn<QString>("gender");
        // A fraction is refused and not rounded, so a wrong value cannot turn into a valid one.
        QTest::newRow("a fraction") << QStringLiteral("2.5");
        QTest::newRow("beyond an int") << QStringLiteral("1.4e80");
        // 2147483648 is one more than the largest 32-bit int, 2147483647; a careless conversion
        // would wrap it to a negative number.
        QTest::newRow("just beyond an int") << QStringLiteral("2147483648");
    }
    void aGenderThatIsNoIntIsRefused() {
        QFETCH(QString, gender);
        const QString answer = QStringLiteral("{\"first_name\":\"علی\",\"gender\":%1}").arg(gender);
        QVERIFY_THROWS_EXCEPTION(TypeError, parseIdentityInquiryRequest({false, answer}));
        // The other end of the range is still valid: the smallest int is accepted as it stands.
        QCOMPARE(parseIdentityInquiryRequest({false, QStringLiteral("{\"gender\":-2147483648}")}).gender,
                 std::numeric_limits<int>::min());
    }

    void aNameEndingInThePortraitsNameIsNoPortrait() {
        // The first key is x"avatar_base64 with its quote escaped, so the text holds the
        // portrait's name followed by a closing quote and a colon. A plain search would stop there
        // and cut the value "v".
        const QString answer =
            QStringLiteral("{\"x\\\"avatar_base64\":\"v\",\"first_name\":\"علی\",\"avatar_base64\":\"AAAA\"}");
        // Only the real portrait at the end goes, together with the comma before it.
        QCOMPARE(stripIdentityAvatarField(answer),
                 QStringLiteral("{\"x\\\"avatar_base64\":\"v\",\"first_name\":\"علی\"}"));
        QCOMPARE(parseIdentityInquiryRequest({false, answer}).firstName, QStringLiteral("علی"));
    }

    void stringValuesSurviveTheCommaCleanUp() {
        // A value holding a comma before a closing brace keeps it, with or without the portrait.
        const QString tricky = QStringLiteral("a, } b, ]");
        // Cutting the last member leaves a comma to clean up, while the father's name holds the
        // same pattern of comma and brace inside its quotes. The clean-up has to know when it is
        // inside a string.
        const QString answer = QStringLiteral("{\"father_name\":\"a, } b, ]\",\"avatar_base64\":\"AAAA\"}");
        QCOMPARE(parseIdentityInquiryRequest({false, answer}).fatherName, tricky);
        QCOMPARE(parseIdentityInquiryRequest({true, answer}).fatherName, tricky);
    }

    void signupPortraitLimits_data() {
        QTest::addColumn<QString>("portrait");
        QTest::addColumn<bool>("decoded");
        // The longest portrait that is still decoded. The next row is one character longer and
        // gives no avatar, so the limit is on the Base64 text and not on the decoded bytes.
        QTest::newRow("204,800 characters") << QString(204800, QLatin1Char('A')) << true;
        QTest::newRow("204,801 characters") << QString(204801, QLatin1Char('A')) << false;
        QTest::newRow("not Base64") << QStringLiteral("@@@@") << false;
        QTest::newRow("empty") << QString() << false;
        // One Base64 character carries six bits, less than a byte, so nothing can be decoded. An
        // empty result counts as no portrait, as it does for the padding alone.
        QTest::newRow("too short for one byte") << QStringLiteral("k") << false;
        QTest::newRow("padding only") << QStringLiteral("==") << false;
    }
    void signupPortraitLimits() {
        QFETCH(QString, portrait);
        QFETCH(bool, decoded);
        const QString answer =
            QStringLiteral("{\"first_name\":\"علی\",\"gender\":1,\"avatar_base64\":\"%1\"}").arg(portrait);
        // The fields stand the other way round than in parseIdentityInquiryRequest: here the bytes
        // come first and the flag second.
        const IdentityInquiryResult result = parseIdentityInquiryBytes({answer.toUtf8(), true});
        // A portrait that is refused costs only itself; the name and the gender of the same answer
        // are still read.
        QCOMPARE(result.firstName, QStringLiteral("علی"));
        QCOMPARE(result.gender, 1);
        QCOMPARE(bool(result.avatar), decoded);
        // Four Base64 characters give three bytes, so 204800 characters become 153600 bytes.
        if (decoded) QCOMPARE(result.avatar->size(), 204800 / 4 * 3);
    }

    void malformedAnswers() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        f.server.on("POST", "/api/v1/auth/identity/inquiry", ScriptedResponse::empty(200));
        f.server.on("POST", "/api/v1/auth/identity/shahkar", ScriptedResponse::empty(200));
        IdentityApi api(f.dio());
        try {
            awaitTask(api.inquireForSignup(QStringLiteral("1370/1/2"), QStringLiteral("1"), QStringLiteral("rt")));
            // Reached only when the call returned without throwing; QFAIL then ends the test.
            QFAIL("an empty answer must fail");
        } catch (const NetworkError &error) {
            QCOMPARE(error.kind(), NetworkError::Kind::badResponse);
            QCOMPARE(error.message(), QStringLiteral("empty identity inquiry response"));
            // The status was 200, so the error comes from the empty body, and it keeps the status
            // for whoever handles it.
            QCOMPARE(error.statusCode(), std::optional<int>(200));
        }
        try {
            awaitTask(api.verifyShahkarForSignup(QStringLiteral("1"), QStringLiteral("rt")));
            QFAIL("an empty answer must fail");
        } catch (const NetworkError &error) {
            QCOMPARE(error.message(), QStringLiteral("empty shahkar response"));
        }
        try {
            // Valid JSON, but not an object, so it has to fail by its shape and not as a syntax
            // error.
            parseIdentityInquiryBytes({QByteArray("[1]"), false});
            QFAIL("an array must fail");
        } catch (const FormatError &error) {
            QCOMPARE(error.toString(), QStringLiteral("identity inquiry: expected object"));
        }
        try {
            parseShahkarBytes(QByteArray("[]"));
            QFAIL("an array must fail");
        } catch (const FormatError &error) {
            QCOMPARE(error.toString(), QStringLiteral("shahkar: expected object"));
        }
        // The byte 0xFF never occurs in UTF-8. The answer is refused as a whole, not read with a
        // replacement character in the message.
        QVERIFY_THROWS_EXCEPTION(FormatError, parseShahkarBytes(QByteArray("{\"message\":\"\xff\"}")));
        // The text "yes" is not turned into true: only a real boolean may count as a match.
        QVERIFY_THROWS_EXCEPTION(TypeError, parseShahkarBytes(QByteArray("{\"matched\":\"yes\"}")));
        // Missing keys are no error. They read as "not matched" with an empty message, so an
        // incomplete answer can never pass as a match.
        const ShahkarResult empty = parseShahkarBytes(QByteArray("{}"));
        QVERIFY(!empty.matched);
        QCOMPARE(empty.message, QString());
    }

    void aRefusedInquiryLeavesTheSessionAlone() {
        nettest::NetworkFixture f;
        QVERIFY(f.serverListening);
        f.signIn(QStringLiteral("h1"), validToken(QStringLiteral("a")), QStringLiteral("r1"));
        // A refresh could be answered, so its absence below is a choice of the client and not the
        // effect of a missing route.
        f.server.on("POST", "/api/v1/auth/refresh", ScriptedResponse::json(QJsonObject{}));
        f.server.on("POST", "/api/v1/users/identity/inquiry", ScriptedResponse::json(QJsonObject{}, 401));
        IdentityApi api(f.dio());
        QVERIFY_THROWS_EXCEPTION(
            NetworkError, awaitTask(api.inquireForContact(QStringLiteral("1370/1/2"), QStringLiteral("0012345678"))));
        // The refused inquiry is sent once and not repeated.
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/users/identity/inquiry")), 1);
        // A 401 on this call must not start a refresh, unlike the 401 of switch-account, where a
        // refused refresh ends the session.
        QCOMPARE(f.server.countOf(QStringLiteral("/api/v1/auth/refresh")), 0);
        QVERIFY(f.navigations.isEmpty());
        // The account stays active with its token in place: a refused inquiry fails alone and does
        // not sign the user out.
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(QStringLiteral("h1")));
        QVERIFY(f.store.secrets.values.contains(AccountManager::accessKey(QStringLiteral("h1"))));
    }
};

TESSARO_TEST(IdentityApiTest)
#include "identity_api_test.moc"
