/*
 * Runs the dossier import from the settings page with the file dialog replaced by a prepared path.
 * The tests open /settings, let runImport start the import and compare the message shown with the
 * rows in the account's database. The picker has to be installed and its path set before
 * runImport, because the import takes its file from there.
 */
#include "settings_fixture.h"

#include "core/async/detached.h"
#include "demo_api.h"
#include "features/settings/presentation/settings_texts.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Hands out a prepared path and counts how often it was asked.
class PathPicker final : public TextFilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QWidget *, QStringList) override {
        ++asked;
        co_return path;
    }
    std::optional<QString> path;
    int asked = 0;
};

struct PickerScope {
    // The constructor body runs after picker is built and the destructor body before it is
    // destroyed, so the installed pointer stays valid while it is set.
    PickerScope() { TextFilePicker::setInstance(&picker); }
    ~PickerScope() { TextFilePicker::setInstance(nullptr); }
    PathPicker picker;
};

// The demo server's signed dossier of its seed buyer, written under `name`.
QString demoDossierAs(const QTemporaryDir &dir, const QString &name) {
    DemoApi api;
    for (const QString &path : api.writeDossiers(dir.path())) {
        if (!path.contains(DemoApi::seedBuyer().hashId)) continue;
        const QString target = dir.filePath(name);
        // QFile::copy does not overwrite, so a file already under this name has to go first.
        QFile::remove(target);
        QFile::copy(path, target);
        return target;
    }
    return {};
}

QString runImport(SettingsFixture &f) {
    // Cleared first so that the text returned belongs to this import.
    f.clearSnack();
    runDetached(f.page()->importUserDossier(), QStringLiteral("test"));
    return f.awaitSnack();
}

} // namespace

// The dossier import from the settings row.
class DossierFlowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fileNamesDecide_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("upper-case JSON") << "dossier.JSON" << true;
        QTest::newRow("tessaro") << "dossier.tessaro" << true;
        QTest::newRow("txt") << "dossier.txt" << false;
    }
    void fileNamesDecide() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        SettingsFixture f;
        PickerScope scope;
        f.signIn(DemoApi::seedBuyer().hashId, QStringLiteral("buyer"));
        QTemporaryDir dir;
        scope.picker.path = demoDossierAs(dir, name);
        QVERIFY(f.open(QStringLiteral("/settings")));
        const QString message = runImport(f);
        AppDatabase &db = f.database(DemoApi::seedBuyer().hashId);
        if (!accepted) {
            QCOMPARE(message, SettingsTexts::dossierType);
            QCOMPARE(db.localTransactions().count(), qint64(0));
            return;
        }
        QVERIFY2(message.startsWith(QStringLiteral("وارد شد: ")), qPrintable(message));
        QCOMPARE(message,
                 SettingsTexts::imported(int(db.localTransactions().count()), int(db.localInstallments().count())));
        QVERIFY(db.localTransactions().count() > 0);
    }

    void noActiveAccountOpensNoDialog() {
        SettingsFixture f;
        PickerScope scope;
        QVERIFY(f.open(QStringLiteral("/settings")));
        QCOMPARE(runImport(f), SettingsTexts::signInFirst);
        // The refusal has to come before the picker is asked, not after a file was chosen.
        QCOMPARE(scope.picker.asked, 0);
    }

    void aChangedFileIsRefused() {
        SettingsFixture f;
        PickerScope scope;
        f.signIn(DemoApi::seedBuyer().hashId, QStringLiteral("buyer"));
        QTemporaryDir dir;
        const QString path = demoDossierAs(dir, QStringLiteral("d.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The key's text up to its value is 15 characters long, so this is the first character of
        // the first amount.
        const qsizetype at = bytes.indexOf("amount_rials\": ") + 15;
        // 9 becomes 8 and anything else 9, so the byte differs in both cases and the length stays:
        // 2500 turns into 9500.
        bytes[at] = bytes[at] == '9' ? '8' : '9';
        // readAll left the position at the end; without the seek the write would append a second
        // copy.
        file.seek(0);
        file.write(bytes);
        file.close();
        scope.picker.path = path;
        QVERIFY(f.open(QStringLiteral("/settings")));
        QCOMPARE(runImport(f), QStringLiteral("امضای پرونده معتبر نیست"));
        QCOMPARE(f.database(DemoApi::seedBuyer().hashId).localTransactions().count(), qint64(0));
    }
};

TESSARO_TEST(DossierFlowTest)
#include "dossier_flow_test.moc"
