#include "core/storage/key_value_store.h"
#include "core/storage/theme_mode_store.h"
#include "platform_test_helpers.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class KeyValueStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        KeyValueStore::instance().setHome(m_dir->path());
    }
    void cleanup() {
        KeyValueStore::instance().closeAll();
        m_dir.reset();
    }

    void valuesSurviveClosingAndReopening() {
        auto box = KeyValueStore::instance().openBox(QStringLiteral("tessaro_accounts"));
        QCOMPARE(box->get(QStringLiteral("active_account_id")), std::nullopt);
        box->put(QStringLiteral("active_account_id"), QStringLiteral("abc"));
        box->put(QStringLiteral("display"), QStringLiteral("فروشگاه نمونه"));
        box->put(QStringLiteral("gone"), QStringLiteral("x"));
        box->remove(QStringLiteral("gone"));
        QVERIFY(KeyValueStore::instance().openBox(QStringLiteral("tessaro_accounts")) == box);

        KeyValueStore::instance().closeAll();
        QVERIFY(!box->isOpen());
        QVERIFY_THROWS_EXCEPTION(KeyValueStoreError, box->put(QStringLiteral("late"), QStringLiteral("1")));

        auto reopened = KeyValueStore::instance().openBox(QStringLiteral("tessaro_accounts"));
        QCOMPARE(reopened->get(QStringLiteral("active_account_id")), std::optional<QString>(QStringLiteral("abc")));
        QCOMPARE(reopened->get(QStringLiteral("display")), std::optional<QString>(QStringLiteral("فروشگاه نمونه")));
        QCOMPARE(reopened->keys(), (QStringList{QStringLiteral("active_account_id"), QStringLiteral("display")}));
        // Boxes do not share values.
        QCOMPARE(KeyValueStore::instance().openBox(QStringLiteral("remote_config"))->size(), 0);
    }

    void writesLeaveOnlyTheBoxFile() {
        auto box = KeyValueStore::instance().openBox(QStringLiteral("ui_capability"));
        box->put(QStringLiteral("perf_tier"), QStringLiteral("high"));
        const QStringList files = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files, QStringList{QStringLiteral("ui_capability.box.json")});
        QFile f(QDir(m_dir->path()).filePath(files.first()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("perf_tier")).toString(),
                 QStringLiteral("high"));
    }

    void damagedFileOpensAsEmptyBox_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("cut short") << QByteArray("{\"theme_mode\":\"li");
        QTest::newRow("not an object") << QByteArray("[\"light\"]");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 11);
        QTest::newRow("empty") << QByteArray();
    }
    void damagedFileOpensAsEmptyBox() {
        QFETCH(QByteArray, contents);
        QFile f(QDir(m_dir->path()).filePath(QStringLiteral("tessaro_preferences.box.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
        f.close();

        auto box = KeyValueStore::instance().openBox(QStringLiteral("tessaro_preferences"));
        QCOMPARE(box->size(), 0);
        box->put(QStringLiteral("theme_mode"), QStringLiteral("light"));
        KeyValueStore::instance().closeAll();
        QCOMPARE(KeyValueStore::instance().openBox(QStringLiteral("tessaro_preferences"))->get(QStringLiteral("theme_mode")),
                 std::optional<QString>(QStringLiteral("light")));
    }

    void nonTextValuesAreSkipped() {
        QFile f(QDir(m_dir->path()).filePath(QStringLiteral("remote_config.box.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"a\":\"1\",\"b\":2,\"c\":null}");
        f.close();
        auto box = KeyValueStore::instance().openBox(QStringLiteral("remote_config"));
        QCOMPARE(box->keys(), QStringList{QStringLiteral("a")});
    }

    void boxNamesCannotLeaveTheFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << QStringLiteral("../outside");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("empty") << QString();
        QTest::newRow("upper case") << QStringLiteral("Prefs");
    }
    void boxNamesCannotLeaveTheFolder() {
        QFETCH(QString, name);
        QVERIFY_THROWS_EXCEPTION(KeyValueStoreError, KeyValueStore::instance().openBox(name));
    }

    void unwritableHomeFailsToOpen() {
        const QString blocker = QDir(m_dir->path()).filePath(QStringLiteral("not_a_folder"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        KeyValueStore::instance().setHome(blocker + QStringLiteral("/boxes"));
        QVERIFY_THROWS_EXCEPTION(KeyValueStoreError, KeyValueStore::instance().openBox(QStringLiteral("ui_capability")));
    }

    void themeModeStoreWritesLightOverAnyStoredMode() {
        KeyValueStore::instance().openBox(ThemeModeStore::kBoxName)->put(ThemeModeStore::kThemeModeKey, QStringLiteral("dark"));
        KeyValueStore::instance().closeAll();
        QVERIFY(!ThemeModeStore::instance().isOpen());

        awaitTask(ThemeModeStore::instance().init());
        QVERIFY(ThemeModeStore::instance().isOpen());
        KeyValueStore::instance().closeAll();
        QCOMPARE(KeyValueStore::instance().openBox(QStringLiteral("tessaro_preferences"))->get(QStringLiteral("theme_mode")),
                 std::optional<QString>(QStringLiteral("light")));
        QCOMPARE(ThemeModeController().state(), ThemeMode::Light);
    }

    void themeModeStoreFailureLeavesNoBox() {
        KeyValueStore::instance().setHome(QDir(m_dir->path()).filePath(QStringLiteral("file")));
        QFile f(KeyValueStore::instance().home());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY_THROWS_EXCEPTION(KeyValueStoreError, awaitTask(ThemeModeStore::instance().init()));
        QVERIFY(!ThemeModeStore::instance().isOpen());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

TESSARO_TEST(KeyValueStoreTest)
#include "key_value_store_test.moc"
