/*
 * Checks the rules that decide how people and accounts are named, graded and stored: placeholder
 * names, names taken from relation lists, credit grades, token claims, account roles, last-login
 * labels and account JSON. Rules with many inputs use a _data slot that fills a table for the slot
 * of the same name; the others are tested by direct calls. Most of the functions depend on their
 * arguments alone. Two do not: the toast check remembers the keys it has seen, and the last-login
 * label depends on the current time, which the test sets through ManualClock.
 */
#include "core/account/dual_account_rules.h"
#include "core/account/local_account.h"
#include "core/auth/jwt_claims.h"
#include "core/credit/credit_defaults.h"
#include "core/exceptions/app_exceptions.h"
#include "core/profile/display_name_rules.h"
#include "support/manual_clock.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Puts the payload between a fixed header and a fixed last part, since the claims are read from
// the middle. Trailing '=' signs are left off as JWTs require, so the reader has to cope with
// lengths that are not a multiple of four.
QString jwtWithPayload(const QByteArray &payload) {
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".sig");
}

// counterpartyNameFromRelations accepts a list of this local struct, so it is tied to the field
// names and not to one relation type. Renaming a field here breaks the build if the function reads
// it.
struct Relation {
    QString hashId;
    QString userHash;
    QString nationalIdHash;
    QString displayName;
};

// Malformed JSON gives an empty object and no error, so a typing mistake in a test literal shows
// up as missing keys.
QJsonObject parseObject(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

} // namespace

class IdentityRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A placeholder is کاربر or "user" in any letter case, alone or followed by a number, once
    // outer blanks are removed. The whole name has to fit: "user12a" and "username" have letters
    // left over, and "علی کاربر" has the word in the wrong place.
    void placeholderNames_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("absent") << std::optional<QString>() << true;
        QTest::newRow("blank") << std::optional<QString>(QStringLiteral("  ")) << true;
        QTest::newRow("کاربر") << std::optional<QString>(QStringLiteral("کاربر")) << true;
        QTest::newRow("USER 12") << std::optional<QString>(QStringLiteral("USER 12")) << true;
        QTest::newRow("user") << std::optional<QString>(QStringLiteral(" user ")) << true;
        QTest::newRow("کاربر12") << std::optional<QString>(QStringLiteral("کاربر12")) << true;
        QTest::newRow("کاربر 12") << std::optional<QString>(QStringLiteral("کاربر 12")) << true;
        QTest::newRow("ordinary name") << std::optional<QString>(QStringLiteral("علی رضایی")) << false;
        QTest::newRow("user12a") << std::optional<QString>(QStringLiteral("user12a")) << false;
        // Only the digits 0 to 9 make a numbered placeholder; with Persian digits the name counts
        // as an ordinary one.
        QTest::newRow("persian digits") << std::optional<QString>(QStringLiteral("کاربر۱۲")) << false;
        QTest::newRow("username") << std::optional<QString>(QStringLiteral("username")) << false;
        QTest::newRow("mixed case") << std::optional<QString>(QStringLiteral("uSeR 7")) << true;
        QTest::newRow("word later in the name") << std::optional<QString>(QStringLiteral("علی کاربر")) << false;
    }
    void placeholderNames() {
        QFETCH(std::optional<QString>, name);
        QTEST(isPlaceholderDisplayName(name), "placeholder");
    }

    // A hash label is exactly eight hex digits after trimming, in either case: nine characters
    // fail, and so does a "g". A usable name has to be present and be neither a deletion marker, a
    // hash label nor a placeholder.
    void hashPrefixesSentinelsAndUsableNames() {
        QVERIFY(looksLikeHashPrefixLabel(QStringLiteral("a1B2c3D4")));
        QVERIFY(looksLikeHashPrefixLabel(QStringLiteral(" 0123abcd ")));
        QVERIFY(!looksLikeHashPrefixLabel(QStringLiteral("a1b2c3d4e")));
        QVERIFY(!looksLikeHashPrefixLabel(QStringLiteral("a1b2c3dg")));
        QVERIFY(isAccountDeletedSentinel(QStringLiteral(" __ACCOUNT_DELETED__ ")));
        QVERIFY(isAccountDeletedSentinel(QStringLiteral("deleted")));
        // The marker is matched with its case, so a person whose name is "Deleted" is not taken
        // for a removed account.
        QVERIFY(!isAccountDeletedSentinel(QStringLiteral("Deleted")));
        QVERIFY(isUsableCounterpartyName(QStringLiteral(" مریم ")));
        QVERIFY(!isUsableCounterpartyName(std::nullopt));
        QVERIFY(!isUsableCounterpartyName(QStringLiteral("deleted")));
        // Reads like a word, but it consists of eight hex digits and is therefore rejected as a
        // hash label.
        QVERIFY(!isUsableCounterpartyName(QStringLiteral("deadbeef")));
        QVERIFY(!isUsableCounterpartyName(QStringLiteral("user 5")));
    }

    // The first real name wins, trimmed. If neither is real, a non-blank first name is kept even
    // though it is a placeholder, as with "user 5". A placeholder in second place is not used, so
    // a blank first name with "user" after it gives the default کاربر.
    void pickDisplayName() {
        QCOMPARE(::pickDisplayName(QStringLiteral(" علی "), QStringLiteral("رضا")), QStringLiteral("علی"));
        QCOMPARE(::pickDisplayName(QStringLiteral("کاربر"), QStringLiteral(" رضا ")), QStringLiteral("رضا"));
        QCOMPARE(::pickDisplayName(QStringLiteral(" user 5 "), QStringLiteral("کاربر")), QStringLiteral("user 5"));
        QCOMPARE(::pickDisplayName(QStringLiteral("  "), QStringLiteral("user")), QStringLiteral("کاربر"));
        QCOMPARE(::pickDisplayName(std::nullopt, std::nullopt), QStringLiteral("کاربر"));
    }

    void counterpartyNames() {
        // The zero-width non-joiner is added by its code point because it cannot be seen inside a
        // literal and is easily lost when text is copied.
        QCOMPARE(CounterpartyDisplayResult::deleted().name,
                 QStringLiteral("کاربر حذف") + QChar(0x200C) + QStringLiteral("شده"));
        QVERIFY(CounterpartyDisplayResult::deleted().isDeleted);
        QCOMPARE(CounterpartyDisplayResult::fallback(true).name, QStringLiteral("فروشنده"));
        // The fallback says مشتری (customer), while roleLabelForRole below says خریدار for a
        // buyer. They are separate labels and not interchangeable.
        QCOMPARE(CounterpartyDisplayResult::fallback(false).name, QStringLiteral("مشتری"));
        QCOMPARE(roleLabelForRole(QStringLiteral("buyer")), QStringLiteral("خریدار"));
        QCOMPARE(roleLabelForRole(std::nullopt), QStringLiteral("تسارو"));
        const CounterpartyNameRequest a{QStringLiteral("k"), true};
        // Equal requests must hash alike to work as keys. The request with the other flag is
        // compared with == and not by hash, because unequal values may share a hash.
        QCOMPARE(qHash(a), qHash(CounterpartyNameRequest{QStringLiteral("k"), true}));
        QVERIFY(!(a == CounterpartyNameRequest{QStringLiteral("k"), false}));

        // A key may match any of the three hash fields. For k1 the second entry matches by hashId,
        // but "user 3" is a placeholder, so the search goes on to the third, which matches by
        // userHash and gives the trimmed سارا.
        const QList<Relation> page = {
            {QStringLiteral("other"), QString(), QString(), QStringLiteral("x")},
            {QStringLiteral("k1"), QString(), QString(), QStringLiteral("user 3")},
            {QString(), QStringLiteral("k1"), QString(), QStringLiteral(" سارا ")},
            {QString(), QString(), QStringLiteral("n1"), QStringLiteral("deleted")},
        };
        QCOMPARE(counterpartyNameFromRelations(page, QStringLiteral("k1")),
                 (std::optional<CounterpartyDisplayResult>({QStringLiteral("سارا"), false})));
        // A deletion marker is not skipped like a placeholder: it is turned into the deleted
        // result, so the caller can tell a removed user from one without a name.
        QCOMPARE(counterpartyNameFromRelations(page, QStringLiteral("n1")),
                 std::optional(CounterpartyDisplayResult::deleted()));
        // No match gives an empty optional and not a fallback label, which leaves that choice to
        // the caller.
        QCOMPARE(counterpartyNameFromRelations(page, QStringLiteral("missing")),
                 std::optional<CounterpartyDisplayResult>());
        // An empty national-id hash never matches an empty key.
        QCOMPARE(
            counterpartyNameFromRelations(
                QList<Relation>{{QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("x")}}, QString()),
            std::optional<CounterpartyDisplayResult>());
    }

    // The first call for a key returns true and records it; later calls return false, also when
    // the key has blanks around it. The record outlives the call, so this key must not be used by
    // another test in the same process. A blank key is refused at once.
    void deletedUserToastOncePerKey() {
        QVERIFY(consumeDeletedUserToast(QStringLiteral("toast-key")));
        QVERIFY(!consumeDeletedUserToast(QStringLiteral(" toast-key ")));
        QVERIFY(!consumeDeletedUserToast(QStringLiteral("   ")));
    }

    // A score of 0 or less becomes 550, with the given grade or B1 if there is none. A positive
    // score is capped at 900 and its grade comes from bands of 60, from E1 up to A3: 539 / 60 = 8
    // gives the ninth grade, C3, and 540 / 60 = 9 gives the tenth, B1. At 900 the division gives
    // 15, one past the last grade, so it has to stay at A3.
    void creditEffective_data() {
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QString>("expectedGrade");
        QTest::addColumn<int>("expectedScore");
        QTest::newRow("0 empty") << 0 << QString() << QStringLiteral("B1") << 550;
        QTest::newRow("0 --") << 0 << QStringLiteral("--") << QStringLiteral("B1") << 550;
        QTest::newRow("0 -- spaced") << 0 << QStringLiteral("  --  ") << QStringLiteral("B1") << 550;
        QTest::newRow("-7 empty") << -7 << QString() << QStringLiteral("B1") << 550;
        QTest::newRow("0 a3 spaced") << 0 << QStringLiteral(" a3 ") << QStringLiteral("A3") << 550;
        // The grade is kept although 550 lies in the B1 band. For a defaulted score the two are
        // not brought into line.
        QTest::newRow("0 E1 kept") << 0 << QStringLiteral("E1") << QStringLiteral("E1") << 550;
        QTest::newRow("1") << 1 << QString() << QStringLiteral("E1") << 1;
        QTest::newRow("59") << 59 << QString() << QStringLiteral("E1") << 59;
        QTest::newRow("60") << 60 << QString() << QStringLiteral("E2") << 60;
        // For a positive score the band overrules the grade that was passed in, even one point
        // below the limit.
        QTest::newRow("539 B1 replaced") << 539 << QStringLiteral("B1") << QStringLiteral("C3") << 539;
        QTest::newRow("540 b1") << 540 << QStringLiteral("b1") << QStringLiteral("B1") << 540;
        QTest::newRow("839") << 839 << QString() << QStringLiteral("A2") << 839;
        QTest::newRow("840") << 840 << QString() << QStringLiteral("A3") << 840;
        QTest::newRow("900") << 900 << QString() << QStringLiteral("A3") << 900;
        QTest::newRow("901 A1") << 901 << QStringLiteral("A1") << QStringLiteral("A3") << 900;
        QTest::newRow("5000") << 5000 << QString() << QStringLiteral("A3") << 900;
        QTest::newRow("300") << 300 << QString() << QStringLiteral("D3") << 300;
        QTest::newRow("179") << 179 << QString() << QStringLiteral("E3") << 179;
    }
    void creditEffective() {
        QFETCH(int, score);
        QFETCH(QString, grade);
        QFETCH(QString, expectedGrade);
        QFETCH(int, expectedScore);
        QCOMPARE(CreditDefaults::effective(score, grade), (CreditDefaults::Effective{expectedGrade, expectedScore}));
    }

    void creditChecks() {
        // 700 / 60 = 11, the twelfth grade, which is B3. Case and outer blanks in the grade do not
        // matter.
        QVERIFY(CreditDefaults::gradeMatchesScore(700, QStringLiteral("b3")));
        QVERIFY(CreditDefaults::gradeMatchesScore(560, QStringLiteral(" B1 ")));
        QVERIFY(!CreditDefaults::gradeMatchesScore(700, QString()));
        QVERIFY(!CreditDefaults::gradeMatchesScore(700, QStringLiteral("--")));
        QVERIFY(!CreditDefaults::gradeMatchesScore(700, QStringLiteral("B")));
        // A negative score counts as the lowest band here. It is not first replaced by 550, which
        // would have called for B1.
        QVERIFY(CreditDefaults::gradeMatchesScore(-3, QStringLiteral("E1")));
        // Only the score decides: 0 calls for defaults even with a grade present, and 1 does not
        // even without one.
        QVERIFY(CreditDefaults::shouldApplyDefaults(0, QStringLiteral("A1")));
        QVERIFY(!CreditDefaults::shouldApplyDefaults(1, QString()));
        // Progress is the score divided by 900 and held between 0 and 1, so 450 gives 0.5.
        // QCOMPARE has no tolerance around zero, so the lower limit must be exactly 0.0.
        QCOMPARE(CreditDefaults::progressForScore(-10), 0.0);
        QCOMPARE(CreditDefaults::progressForScore(450), 0.5);
        QCOMPARE(CreditDefaults::progressForScore(900), 1.0);
        QCOMPARE(CreditDefaults::progressForScore(1200), 1.0);
        QCOMPARE(CreditDefaults::progressForScore(0), 0.0);
    }

    void jwtClaims_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<std::optional<QString>>("subject");
        QTest::addColumn<std::optional<QString>>("nidHash");
        const std::optional<QString> none;
        QTest::newRow("both claims") << jwtWithPayload("{\"sub\":\"u-1\",\"nid_hash\":\"n-\xd8\xb3\"}")
                                     << std::optional<QString>(QStringLiteral("u-1"))
                                     << std::optional<QString>(QStringLiteral("n-س"));
        // 62 bytes of payload: base64url needs padding restored, and '-'/'_' appear.
        QTest::newRow("padding and url alphabet")
            << jwtWithPayload("{\"sub\":\">>>?>\",\"nid_hash\":\"~~~\"}")
            << std::optional<QString>(QStringLiteral(">>>?>")) << std::optional<QString>(QStringLiteral("~~~"));
        // A claim that is not a string counts as absent; the number is not converted to "5".
        QTest::newRow("numeric sub") << jwtWithPayload("{\"sub\":5}") << none << none;
        QTest::newRow("one part") << QStringLiteral("abc") << none << none;
        QTest::newRow("empty") << QString() << none << none;
        QTest::newRow("payload not json") << jwtWithPayload("not json") << none << none;
        QTest::newRow("payload an array") << jwtWithPayload("[1]") << none << none;
        QTest::newRow("bad base64") << QStringLiteral("a.@@@.c") << none << none;
        // The byte 0xff cannot occur in UTF-8, so the payload is rejected as a whole and no
        // replacement character ends up in the subject.
        QTest::newRow("bad utf8") << jwtWithPayload("{\"sub\":\"\xff\"}") << none << none;
        // Takes the encoded payload out of a full token and puts "x" before it. The claim is still
        // found, so neither a third part nor a readable header is needed.
        QTest::newRow("two parts suffice")
            << QStringLiteral("x.") + jwtWithPayload("{\"sub\":\"s\"}").split(QLatin1Char('.')).at(1)
            << std::optional<QString>(QStringLiteral("s")) << none;
    }
    void jwtClaims() {
        QFETCH(QString, token);
        QTEST(JwtClaims::subjectFromAccessToken(token), "subject");
        QTEST(JwtClaims::nationalIdHashFromAccessToken(token), "nidHash");
    }

    // What counts is whether both roles are present, after trimming and ignoring case, and not how
    // many accounts there are: two sellers still leave room for a buyer.
    void dualAccountRules() {
        QVERIFY(!DualAccountRules::canAddSecondAccount({QStringLiteral("Seller "), QStringLiteral("buyer")}));
        QVERIFY(DualAccountRules::canAddSecondAccount({QStringLiteral("seller"), QStringLiteral("seller")}));
        QVERIFY(DualAccountRules::canAddSecondAccount({}));
        QCOMPARE(DualAccountRules::oppositeRole(QStringLiteral(" BUYER ")), QStringLiteral("seller"));
        QCOMPARE(DualAccountRules::oppositeRole(QStringLiteral("seller")), QStringLiteral("buyer"));
        // A role that is neither buyer nor seller also gives "buyer", so the result is one of the
        // two known roles for this input as well.
        QCOMPARE(DualAccountRules::oppositeRole(QStringLiteral("admin")), QStringLiteral("buyer"));
    }

    void lastLoginLabel_data() {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        const QString p = QStringLiteral("آخرین ورود: ");
        QTest::newRow("59 seconds") << qint64(59) << p + QStringLiteral("همین الان");
        // A login time in the future, as after a clock change, reads as just now and does not give
        // a negative age.
        QTest::newRow("an hour ahead") << qint64(-3600) << p + QStringLiteral("همین الان");
        // 330 seconds are five and a half minutes; the label counts whole minutes and rounds down.
        QTest::newRow("5 minutes") << qint64(5 * 60 + 30) << p + QStringLiteral("۵ دقیقه پیش");
        QTest::newRow("61 minutes") << qint64(61 * 60) << p + QStringLiteral("۱ ساعت پیش");
        // 47 hours hold one whole day, which reads as yesterday. At 48 hours the count reaches two
        // and the label switches to days.
        QTest::newRow("47 hours") << qint64(47 * 3600) << p + QStringLiteral("دیروز");
        QTest::newRow("48 hours") << qint64(48 * 3600) << p + QStringLiteral("۲ روز پیش");
        QTest::newRow("10 days") << qint64(10 * 86400) << p + QStringLiteral("۲۰۲۴/۰۳/۰۵");
    }
    void lastLoginLabel() {
        QFETCH(qint64, secondsAgo);
        // lastLoginLabel is given no clock, so this object has to exist before the call and stay
        // alive through it. Ten in the morning leaves room for a daylight-saving shift of an hour
        // without moving the ten-day row to another date.
        ManualClock clock(QDateTime(QDate(2024, 3, 15), QTime(10, 0), Qt::LocalTime));
        QTEST(LocalAccount::lastLoginLabel(clock.now().addSecs(-secondsAgo)), "expected");
        QCOMPARE(LocalAccount::lastLoginLabel(std::nullopt), QString());
    }

    void localAccountJson() {
        LocalAccount account{QStringLiteral("h-1"),
                             QStringLiteral("seller"),
                             QStringLiteral("علی"),
                             QStringLiteral("4567"),
                             true,
                             QDateTime(QDate(2024, 3, 5), QTime(10, 0, 5, 120), Qt::LocalTime)};
        const QByteArray json = account.toJson().toJson();
        // The bytes are compared, so key order is part of the check. QJsonObject would sort the
        // keys, which means this order must come from the account's own writer. The local time is
        // written with three digits of milliseconds and no offset.
        QCOMPARE(json, QStringLiteral(
                           "{\"hashId\":\"h-1\",\"role\":\"seller\",\"displayName\":\"علی\",\"phoneLast4\":\"4567\","
                           "\"isLoggedIn\":true,\"lastLoginAt\":\"2024-03-05T10:00:05.120\"}")
                           .toUtf8());
        QCOMPARE(LocalAccount::fromJson(parseObject(json)), account);

        // Only hashId and role are needed. A null or missing text becomes an empty string, a
        // missing isLoggedIn counts as true, and an unreadable date is dropped without failing the
        // whole account.
        const LocalAccount sparse = LocalAccount::fromJson(
            parseObject("{\"hashId\":\"h\",\"role\":\"buyer\",\"displayName\":null,\"lastLoginAt\":\"garbage\"}"));
        QCOMPARE(sparse.displayName, QString());
        QCOMPARE(sparse.phoneLast4, QString());
        QVERIFY(sparse.isLoggedIn);
        QVERIFY(!sparse.lastLoginAt);
        // An absent login time is written as an explicit null; the key is not left out.
        QVERIFY(sparse.toJson().toJson().endsWith("\"lastLoginAt\":null}"));
        // A missing hashId or a value of the wrong type throws instead of being defaulted, unlike
        // the optional fields above.
        QVERIFY_THROWS_EXCEPTION(TypeError, LocalAccount::fromJson(parseObject("{\"role\":\"buyer\"}")));
        QVERIFY_THROWS_EXCEPTION(TypeError, LocalAccount::fromJson(parseObject("{\"hashId\":\"h\",\"role\":3}")));
        QVERIFY_THROWS_EXCEPTION(TypeError, LocalAccount::fromJson(parseObject(
                                                "{\"hashId\":\"h\",\"role\":\"buyer\",\"isLoggedIn\":\"yes\"}")));

        // Passing an empty optional clears the login time, while leaving the argument out, as in
        // the last check, keeps it. copyWith has to tell these two cases apart.
        const LocalAccount renamed = account.copyWith(QStringLiteral("رضا"), false, std::optional<QDateTime>());
        QCOMPARE(renamed.displayName, QStringLiteral("رضا"));
        QVERIFY(!renamed.isLoggedIn);
        QVERIFY(!renamed.lastLoginAt);
        QCOMPARE(renamed.hashId, account.hashId);
        QCOMPARE(account.copyWith().lastLoginAt, account.lastLoginAt);
    }
};

TESSARO_TEST(IdentityRulesTest)
#include "identity_rules_test.moc"
