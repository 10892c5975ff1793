/*
 * Checks how AppAnnouncement::fromJson reads an optional JSON object into a record, and what the
 * two version entries of a new container hold. The data tables give raw JSON bytes, objectOf turns
 * them into the optional object, and the test compares the record field by field. Flags and text
 * fields follow different rules: a flag of the wrong type reads as false, while a text field of
 * the wrong type throws TypeError.
 */
#include "core/exceptions/app_exceptions.h"
#include "core/version/app_version_info.h"
#include "network_fixture.h"
#include "support/test_registry.h"

#include <QTest>

using namespace nettest;

namespace {

// Empty bytes stand for no object at all, which is not the same input as {}. Bytes that don't
// parse give an empty object, so a typo in a row shows up as default values rather than as a parse
// error.
std::optional<QJsonObject> objectOf(const QByteArray &json) {
    if (json.isEmpty()) return std::nullopt;
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// The version state records and their entries.
class VersionStateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void announcementsAreReadStrictly_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("severity");
        QTest::addColumn<QString>("endsAt");
        QTest::addColumn<bool>("blockApp");
        QTest::newRow("none") << QByteArray() << false << QString() << QStringLiteral("info") << QString() << false;
        QTest::newRow("trimmed") << QByteArray("{\"active\":true,\"message\":\" سلام \",\"severity\":\" MAINTENANCE \","
                                               "\"ends_at\":\" 2024-03-20T06:30:00Z \",\"block_app\":true}")
                                 << true << QStringLiteral("سلام") << QStringLiteral("maintenance")
                                 << QStringLiteral("2024-03-20T06:30:00Z") << true;
        // The string "true" and the number 1 are both read as false, without an exception.
        QTest::newRow("only JSON true counts") << QByteArray("{\"active\":\"true\",\"block_app\":1}") << false
                                               << QString() << QStringLiteral("info") << QString() << false;
        // An empty severity is a given value and stays empty, while a null message reads as empty
        // text. Only a null or missing severity falls back to info.
        QTest::newRow("null severity, empty severity stays") << QByteArray("{\"severity\":\"\",\"message\":null}")
                                                             << false << QString() << QString() << QString() << false;
        QTest::newRow("null severity reads info")
            << QByteArray("{\"severity\":null}") << false << QString() << QStringLiteral("info") << QString() << false;
    }
    void announcementsAreReadStrictly() {
        QFETCH(QByteArray, json);
        QFETCH(bool, active);
        QFETCH(QString, message);
        QFETCH(QString, severity);
        QFETCH(QString, endsAt);
        QFETCH(bool, blockApp);
        const AppAnnouncement a = AppAnnouncement::fromJson(objectOf(json));
        QCOMPARE(a.active, active);
        QCOMPARE(a.message, message);
        QCOMPARE(a.severity, severity);
        QCOMPARE(a.endsAt, endsAt);
        QCOMPARE(a.blockApp, blockApp);
    }

    void aFieldOfTheWrongTypeFailsTheRead_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("message number") << QByteArray("{\"message\":5}");
        QTest::newRow("severity bool") << QByteArray("{\"severity\":true}");
        QTest::newRow("ends_at object") << QByteArray("{\"ends_at\":{}}");
    }
    void aFieldOfTheWrongTypeFailsTheRead() {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(TypeError, AppAnnouncement::fromJson(objectOf(json)));
    }

    void bothStateEntriesStartEmpty() {
        // The container has no overrides, so these are the entries' own starting values.
        ProviderContainer container;
        QCOMPARE(container.read(appVersionInfoProvider), std::nullopt);
        QCOMPARE(container.read(forceUpdateGateProvider), std::nullopt);
    }
};

TESSARO_TEST(VersionStateTest)
#include "version_state_test.moc"
