#include "core/storage/key_value_store.h"
#include "core/storage/theme_mode_store.h"
#include "platform_test_helpers.h"
#include "support/manual_clock.h"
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

    void damagedFileIsKeptAsideAndTheBoxStartsEmpty_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("cut short") << QByteArray("{\"theme_mode\":\"li");
        QTest::newRow("not an object") << QByteArray("[\"light\"]");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 11);
        QTest::newRow("empty") << QByteArray();
    }
    void damagedFileIsKeptAsideAndTheBoxStartsEmpty() {
        QFETCH(QByteArray, contents);
        ManualClock clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0, 5), Qt::UTC));
        const QDir home(m_dir->path());
        writeFile(home.filePath(QStringLiteral("tessaro_preferences.box.json")), contents);
        // an earlier damaged copy from the same second is not replaced
        const QString earlier = QStringLiteral("tessaro_preferences.corrupt-20240320T100005Z");
        writeFile(home.filePath(earlier), "older");

        auto box = KeyValueStore::instance().openBox(QStringLiteral("tessaro_preferences"));
        QCOMPARE(box->size(), 0);
        box->put(QStringLiteral("theme_mode"), QStringLiteral("light"));
        KeyValueStore::instance().closeAll();

        const QString keptAside = earlier + QStringLiteral("-2");
        QCOMPARE(home.entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("tessaro_preferences.box.json"), earlier, keptAside}));
        QCOMPARE(readFile(home.filePath(keptAside)), contents);
        QCOMPARE(readFile(home.filePath(earlier)), QByteArray("older"));
        QCOMPARE(
            KeyValueStore::instance().openBox(QStringLiteral("tessaro_preferences"))->get(QStringLiteral("theme_mode")),
            std::optional<QString>(QStringLiteral("light")));
    }

    void unreadableFileFailsToOpenAndStaysInPlace() {
        // A folder where the file should be: it exists but cannot be opened as a file.
        const QDir home(m_dir->path());
        QVERIFY(home.mkdir(QStringLiteral("tessaro_accounts.box.json")));
        QVERIFY_THROWS_EXCEPTION(KeyValueStoreError,
                                 KeyValueStore::instance().openBox(QStringLiteral("tessaro_accounts")));
        QVERIFY(!KeyValueStore::instance().isBoxOpen(QStringLiteral("tessaro_accounts")));
        QCOMPARE(home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("tessaro_accounts.box.json")});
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
        QVERIFY_THROWS_EXCEPTION(KeyValueStoreError,
                                 KeyValueStore::instance().openBox(QStringLiteral("ui_capability")));
    }

    void themeModeStoreWritesLightOverAnyStoredMode() {
        KeyValueStore::instance()
            .openBox(ThemeModeStore::kBoxName)
            ->put(ThemeModeStore::kThemeModeKey, QStringLiteral("dark"));
        KeyValueStore::instance().closeAll();
        QVERIFY(!ThemeModeStore::instance().isOpen());

        awaitTask(ThemeModeStore::instance().init());
        QVERIFY(ThemeModeStore::instance().isOpen());
        KeyValueStore::instance().closeAll();
        QCOMPARE(
            KeyValueStore::instance().openBox(QStringLiteral("tessaro_preferences"))->get(QStringLiteral("theme_mode")),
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
    static void writeFile(const QString &path, const QByteArray &contents) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(contents), contents.size());
    }
    static QByteArray readFile(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

TESSARO_TEST(KeyValueStoreTest)
#include "key_value_store_test.moc"
