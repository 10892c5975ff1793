/*
 * Tables of texts fix which display names count as placeholders, hash prefixes, deleted accounts
 * or usable names. The last test adds how one name is picked from two candidates.
 */
#include "core/profile/display_names.h"
#include "support/test_registry.h"

#include <QTest>

class DisplayNamesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placeholders_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("the word") << QStringLiteral("کاربر") << true;
        // Case is ignored, and digits may follow the word.
        QTest::newRow("user in capitals with number") << QStringLiteral("USER 12") << true;
        QTest::newRow("word with digits") << QStringLiteral("کاربر123") << true;
        QTest::newRow("word, space, digits") << QStringLiteral(" کاربر 45 ") << true;
        QTest::newRow("blank") << QStringLiteral("   ") << true;
        QTest::newRow("a name") << QStringLiteral("مریم احمدی") << false;
        // The whole text has to fit the pattern, so a letter after the digits makes it a name.
        QTest::newRow("user12a") << QStringLiteral("user12a") << false;
        // Digits here means 0 to 9; Persian digits don't make a placeholder.
        QTest::newRow("Persian digits") << QStringLiteral("کاربر ۱۲") << false;
    }
    void placeholders() {
        QFETCH(QString, text);
        QFETCH(bool, placeholder);
        QCOMPARE(isPlaceholderDisplayName(text), placeholder);
        // A missing name counts as a placeholder too.
        QVERIFY(isPlaceholderDisplayName(std::nullopt));
    }

    void hashPrefixes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("prefix");
        QTest::newRow("lower") << QStringLiteral("a1b2c3d4") << true;
        QTest::newRow("upper") << QStringLiteral("A1B2C3D4") << true;
        // The length must be exactly eight, so a ninth hex digit is enough to fail.
        QTest::newRow("nine") << QStringLiteral("a1b2c3d4e") << false;
        QTest::newRow("not hex") << QStringLiteral("a1b2c3dg") << false;
    }
    void hashPrefixes() {
        QFETCH(QString, text);
        QFETCH(bool, prefix);
        QCOMPARE(looksLikeHashPrefixLabel(text), prefix);
    }

    void usableNamesAndPicking() {
        QVERIFY(isAccountDeletedSentinel(QStringLiteral(" deleted ")));
        QVERIFY(isAccountDeletedSentinel(QStringLiteral("__ACCOUNT_DELETED__")));
        QVERIFY(!isUsableCounterpartyName(QStringLiteral("deleted")));
        QVERIFY(!isUsableCounterpartyName(QStringLiteral("abcdef12")));
        QVERIFY(!isUsableCounterpartyName(std::nullopt));
        QVERIFY(isUsableCounterpartyName(QStringLiteral(" رضا ")));

        // With no real name on either side, the first text is kept, trimmed, as long as it isn't
        // blank.
        QCOMPARE(pickDisplayName(QStringLiteral(" user 5 "), QStringLiteral("کاربر")), QStringLiteral("user 5"));
        // A blank first text and a placeholder second give the default "کاربر", not the second
        // text.
        QCOMPARE(pickDisplayName(QStringLiteral(" "), QStringLiteral("user")), QStringLiteral("کاربر"));
        // A real name in second place beats a placeholder in first place; between two real names
        // the first wins.
        QCOMPARE(pickDisplayName(QStringLiteral("user"), QStringLiteral(" سارا ")), QStringLiteral("سارا"));
        QCOMPARE(pickDisplayName(QStringLiteral(" نادر "), QStringLiteral("سارا")), QStringLiteral("نادر"));
    }
};

TESSARO_TEST(DisplayNamesTest)
#include "display_names_test.moc"
