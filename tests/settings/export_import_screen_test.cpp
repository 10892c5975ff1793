#include "settings_fixture.h"

#include "core/account/account_hold.h"
#include "core/account/unsent_work_guard.h"
#include "core/async/detached.h"
#include "core/export/transactions_csv_export.h"
#include "core/export_import/account_exporter.h"
#include "core/export_import/export_files.h"
#include "features/auth/presentation/auth_texts.h"
#include "features/auth/presentation/providers/otp_form.h"
#include "features/settings/presentation/export_import_texts.h"
#include "features/settings/presentation/providers/settings_actions.h"
#include "features/settings/presentation/screens/export_import_screen.h"
#include "shared/widgets/app_text_field.h"
#include "shared/widgets/desktop_file_dialogs.h"
#include "shared/widgets/styled_text.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString kSeller = QStringLiteral("seller-backup");
const QString kBuyer = QStringLiteral("buyer-a");
const QString kExportScreenPin = QStringLiteral("2468");

// The documents folder in a temporary folder; shares are recorded.
class TestExportFiles final : public ExportFiles {
public:
    TestExportFiles() { ExportFiles::setInstance(this); }
    ~TestExportFiles() override { ExportFiles::setInstance(nullptr); }
    QString documentsFolder() override { return dir.path(); }
    QCoro::Task<void> share(QStringList paths, QString mimeType, QString) override {
        shared << paths;
        mimeTypes << mimeType;
        co_return;
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    QByteArray read(const QString &name) const {
        QFile file(QDir(dir.path()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    QStringList shared;
    QStringList mimeTypes;
};

class ScriptedPicker final : public TextFilePicker {
public:
    ScriptedPicker() { TextFilePicker::setInstance(this); }
    ~ScriptedPicker() override { TextFilePicker::setInstance(nullptr); }
    QCoro::Task<std::optional<QString>> pickFile(QWidget *, QStringList extensions) override {
        lastExtensions = extensions;
        co_return std::optional<QString>(path); // a copy: co_return of a member moves it
    }
    std::optional<QString> path;
    QStringList lastExtensions;
};

// The ledger routes of the server: pushes are kept and listed back; a push of a local id
// in `refused` is answered 402.
struct LedgerStandIn {
    explicit LedgerStandIn(StandInServer &server) : m_server(server) {
        server.on("POST", path, [this](const RecordedRequest &r) {
            QJsonObject pushed = r.json().toObject();
            const qint64 localId = pushed.value(QStringLiteral("local_id")).toInteger();
            pushedIds << localId;
            if (refused.contains(localId))
                return ScriptedResponse::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("balance")}}, 402);
            if (onPush) onPush();
            pushed.insert(QStringLiteral("seller_hash"), kSeller);
            pushed.insert(QStringLiteral("buyer_hash"), pushed.value(QStringLiteral("counterparty_hash")));
            pushed.insert(QStringLiteral("created_by_hash"), kSeller);
            stored.append(pushed);
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}}, 201);
        });
        server.on("GET", path, [this](const RecordedRequest &) {
            ++listed;
            return ScriptedResponse::json(QJsonObject{{QStringLiteral("transactions"), stored}});
        });
    }
    // Its routes answer from this object: a request still on its way while the test's fixture
    // is taken down (the server goes after this) gets a plain refusal instead.
    ~LedgerStandIn() {
        m_server.on("POST", path, ScriptedResponse::json(QJsonObject{}, 503));
        m_server.on("GET", path, ScriptedResponse::json(QJsonObject{}, 503));
    }
    LedgerStandIn(const LedgerStandIn &) = delete;
    LedgerStandIn &operator=(const LedgerStandIn &) = delete;
    const QString path = QStringLiteral("/api/v1/sync/ledger/transactions");
    StandInServer &m_server;
    // Told of each push as it arrives, before it is answered.
    std::function<void()> onPush;
    QList<qint64> pushedIds;
    QSet<qint64> refused;
    QJsonArray stored;
    int listed = 0;
};

// Three transactions of one buyer, with installments, and the account's own hash setting.
QList<qint64> seedLedger(AppDatabase &db) {
    QList<qint64> ids;
    const QDateTime base = Clock::instance().now();
    db.contacts().insert(ContactsCompanion::insert(kBuyer, QStringLiteral("آرش"), QStringLiteral("buyer"), base));
    for (int i = 0; i < 3; ++i) {
        const QDateTime created = base.addDays(-i - 1);
        const qint64 id = db.localTransactions().insert(
            LocalTransactionsCompanion::insert(QStringLiteral("debit"), 100000 * (i + 1), kBuyer, created, created,
                                               created, std::nullopt, QStringLiteral("synced")));
        ids << id;
        db.localInstallments().insert(LocalInstallmentsCompanion::insert(id, 1, 100000 * (i + 1), created.addDays(30)));
    }
    db.userSettings().insert(UserSettingsCompanion::insert(QStringLiteral("user.hash_id"), kSeller, base));
    return ids;
}

// With TESSARO_SHOTS set, a picture of the window under that folder (for reviewing the page).
void shot(SettingsFixture &f, const QString &name) {
    const QString folder = qEnvironmentVariable("TESSARO_SHOTS");
    if (folder.isEmpty()) return;
    QCoreApplication::processEvents();
    f.window()->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Answers the open PIN dialog: the PIN (and its repeat when asked) and "باشه".
bool answerPin(SettingsFixture &f, const QString &pin, const QString &repeat = QString()) {
    auto *field = f.inDialog<AppTextField>(QStringLiteral("backupPin"));
    if (!field) return false;
    SettingsFixture::typeText(field->lineEdit(), pin);
    if (auto *again = f.dialog()->findChild<AppTextField *>(QStringLiteral("backupPinRepeat")))
        SettingsFixture::typeText(again->lineEdit(), repeat.isEmpty() ? pin : repeat);
    shot(f, QStringLiteral("pin_dialog"));
    return f.pressInDialog(QStringLiteral("backupPinOk"));
}

ExportImportScreen *openPage(SettingsFixture &f) {
    if (!f.open(QStringLiteral("/settings/export-import"))) return nullptr;
    return f.screen<ExportImportScreen>();
}

// Exports the account through the page; the file's name in the documents folder.
QString exportThroughPage(SettingsFixture &f, ExportImportScreen *page, TestExportFiles &files) {
    f.clearSnack();
    page->startExport();
    if (!answerPin(f, QStringLiteral("۲۴۶۸"))) return {};
    const QString message = f.awaitSnack();
    shot(f, QStringLiteral("export_saved"));
    const QStringList written = files.files();
    if (written.size() != 1 || message != written.first() + ExportImportTexts::saved) return {};
    return written.first();
}

QString importThroughPage(SettingsFixture &f, ExportImportScreen *page, const QString &pin) {
    f.clearSnack();
    page->startImport();
    if (!answerPin(f, pin)) return QStringLiteral("no PIN dialog");
    return f.awaitSnack();
}

// A signed-in seller with a seeded ledger on the open page, over the ledger stand-in.
struct BackupScene {
    BackupScene() : ledger(f.server) {
        f.signIn(kSeller, QStringLiteral("seller"));
        ids = seedLedger(db());
        page = openPage(f);
    }
    AppDatabase &db() { return f.database(kSeller); }
    // Exports through the page, empties the account and hands the file to the picker; the
    // file's name, empty when the export failed.
    QString exportAndEmpty() {
        const QString name = page ? exportThroughPage(f, page, files) : QString();
        if (name.isEmpty()) return name;
        awaitTask(db().wipeAllLocalUserData());
        picker.path = QDir(files.dir.path()).filePath(name);
        return name;
    }

    SettingsFixture f;
    TestExportFiles files;
    ScriptedPicker picker;
    LedgerStandIn ledger;
    QList<qint64> ids;
    ExportImportScreen *page = nullptr;
};

// `count` more transactions of the buyer, with two installments each, in one transaction.
void seedMany(AppDatabase &db, int count) {
    const QDateTime base = Clock::instance().now();
    db.transaction([&db, count, base] {
        for (int i = 0; i < count; ++i) {
            const QDateTime created = base.addSecs(-60 * (i + 10));
            const qint64 id = db.localTransactions().insert(
                LocalTransactionsCompanion::insert(QStringLiteral("debit"), 1000 + i, kBuyer, created, created, created,
                                                   QStringLiteral("فروش %1").arg(i), QStringLiteral("synced")));
            for (int n = 1; n <= 2; ++n)
                db.localInstallments().insert(LocalInstallmentsCompanion::insert(id, n, 500, created.addDays(30 * n)));
        }
    });
}

// The restore of a backup of `count` sales (the scene's 3 and more) on the scene's page, the
// account emptied before; `during` runs once, inside the restore, when it begins writing its
// rows (`whileSending` false) or when its first sale reaches the server. The restore's message.
QString restoreInterrupted(BackupScene &scene, int count, bool whileSending, const std::function<void()> &during) {
    seedMany(scene.db(), count - 3);
    if (scene.exportAndEmpty().isEmpty()) return QStringLiteral("no backup");
    ExportImportNotifier *notifier = scene.page->pageState();
    auto done = std::make_shared<bool>(false);
    const auto once = [done, during] {
        if (*done) return;
        *done = true;
        during();
    };
    QMetaObject::Connection writing;
    if (whileSending) {
        scene.ledger.onPush = once;
    } else {
        writing = QObject::connect(notifier, &NotifierBase::changed, notifier, [notifier, once] {
            const ExportImportState &s = notifier->state();
            if (s.importing && !s.importProgress.cancellable) once();
        });
    }
    const QString message = importThroughPage(scene.f, scene.page, kExportScreenPin);
    QObject::disconnect(writing);
    scene.ledger.onPush = nullptr;
    return *done ? message : QStringLiteral("never interrupted: ") + message;
}

// The local rows of the account that are still to be sent.
qint64 pendingRows(AppDatabase &db) {
    auto &tx = db.localTransactions();
    return tx.count(tx.status.equals(QStringLiteral("pending")));
}

int openRoutes(SettingsFixture &f) {
    int open = 0;
    for (GlassModalRoute *route : OverlayHost::of(f.window())->routes())
        if (route->isOpen()) ++open;
    return open;
}

QJsonObject contactJson(int i) {
    return QJsonObject{{QStringLiteral("hashId"), QStringLiteral("b%1").arg(i)},
                       {QStringLiteral("displayName"), QStringLiteral("خریدار %1").arg(i)},
                       {QStringLiteral("role"), QStringLiteral("buyer")}};
}

} // namespace

// The export and import page over the stand-in server, with the documents folder and the
// file dialog replaced.
class ExportImportScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pictures are taken the way the application lays its windows out.
    void initTestCase() {
        if (!qEnvironmentVariableIsEmpty("TESSARO_SHOTS")) QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    // Export with a PIN, empty the account, import: the rows come back, their ids are pushed
    // and the ledger pulled. The same backup again adds nothing and pushes nothing.
    void backupRoundTrip() {
        BackupScene scene;
        SettingsFixture &f = scene.f;
        QVERIFY(scene.page);
        shot(f, QStringLiteral("page"));
        const QString name = scene.exportAndEmpty();
        QVERIFY(name.startsWith(QStringLiteral("tessaro_")) && name.endsWith(QStringLiteral(".tessaro")));
        QCOMPARE(f.snack(), name + ExportImportTexts::saved);
        OverlayHost::of(f.window())->currentSnackBar()->data().onAction();
        QCoreApplication::processEvents();
        QCOMPARE(scene.files.shared, QStringList{scene.picker.path.value()});
        QCOMPARE(scene.files.mimeTypes, QStringList{QStringLiteral("application/octet-stream")});

        AppDatabase &db = scene.db();
        QCOMPARE(importThroughPage(f, scene.page, kExportScreenPin), ExportImportTexts::importDone);
        shot(f, QStringLiteral("import_done"));
        QCOMPARE(db.localTransactions().count(), qint64(3));
        QCOMPARE(db.localInstallments().count(), qint64(3));
        const QList<qint64> &pushed = scene.ledger.pushedIds;
        QCOMPARE(QSet<qint64>(pushed.begin(), pushed.end()), QSet<qint64>(scene.ids.begin(), scene.ids.end()));
        QVERIFY(scene.ledger.listed > 0);
        QVERIFY(!scene.page->pageState()->state().importing);

        scene.ledger.pushedIds.clear();
        QCOMPARE(importThroughPage(f, scene.page, kExportScreenPin), ExportImportTexts::importDone);
        QCOMPARE(db.localTransactions().count(), qint64(3));
        QCOMPARE(db.localInstallments().count(), qint64(3));
        QVERIFY(scene.ledger.pushedIds.isEmpty());
    }

    // One push of three refused: that row stays, not yet pushed, through the pull, and the
    // message says so.
    void refusedPushStaysUnsent() {
        BackupScene scene;
        QVERIFY(scene.page);
        scene.ledger.refused = {scene.ids.at(1)};
        QVERIFY(!scene.exportAndEmpty().isEmpty());
        QCOMPARE(importThroughPage(scene.f, scene.page, kExportScreenPin), ExportImportTexts::importNotSent(1));
        shot(scene.f, QStringLiteral("import_not_sent"));
        QVERIFY(scene.ledger.listed > 0);
        auto &tx = scene.db().localTransactions();
        QCOMPARE(tx.count(), qint64(3));
        QCOMPARE(tx.selectFirst(tx.id.equals(scene.ids.at(1)))->status, QStringLiteral("pending"));
        QCOMPARE(tx.selectFirst(tx.id.equals(scene.ids.at(0)))->status, QStringLiteral("synced"));
    }

    // A wrong PIN says so and writes nothing; a file of another kind is refused by its name.
    void wrongPinWritesNothing() {
        BackupScene scene;
        SettingsFixture &f = scene.f;
        ExportImportScreen *page = scene.page;
        QVERIFY(page);
        QVERIFY(!scene.exportAndEmpty().isEmpty());
        QCOMPARE(importThroughPage(f, page, QStringLiteral("1111")), ExportImportTexts::wrongPin);
        shot(f, QStringLiteral("wrong_pin"));
        QCOMPARE(scene.db().localTransactions().count(), qint64(0));
        QCOMPARE(scene.db().contacts().count(), qint64(0));
        QVERIFY(scene.ledger.pushedIds.isEmpty());

        // Names that are neither kind are refused before any PIN is asked.
        const QString other = QDir(scene.files.dir.path()).filePath(QStringLiteral("backup.txt"));
        QVERIFY(QFile::copy(scene.picker.path.value(), other));
        scene.picker.path = other;
        f.clearSnack();
        page->startImport();
        QCOMPARE(f.awaitSnack(), ExportImportTexts::invalidFile);
        QVERIFY(!f.dialog());
    }

    // A ".json" envelope needs no PIN; one of another account lists its first 8 buyers and the
    // count of the others. Declining restores nothing and says nothing; going on restores.
    void crossAccountJsonImport() {
        SettingsFixture f;
        TestExportFiles files;
        ScriptedPicker picker;
        LedgerStandIn ledger(f.server);
        f.signIn(kSeller, QStringLiteral("seller"));
        AppDatabase &db = f.database(kSeller);
        QJsonArray contacts;
        for (int i = 1; i <= 10; ++i) contacts.append(contactJson(i));
        const QJsonObject envelope{{QStringLiteral("schema_version"), 2},
                                   {QStringLiteral("hash_id"), QStringLiteral("another-seller")},
                                   {QStringLiteral("data"), QJsonObject{{QStringLiteral("contacts"), contacts}}}};
        QFile file(files.dir.filePath(QStringLiteral("Backup.JSON")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(envelope).toJson());
        file.close();
        picker.path = file.fileName();
        ExportImportScreen *page = openPage(f);
        QVERIFY(page);

        page->startImport();
        GlassModalRoute *route = f.awaitDialog();
        QVERIFY(route);
        QVERIFY(!route->findChild<AppTextField *>(QStringLiteral("backupPin")));
        QCOMPARE(route->findChildren<StyledText *>(QStringLiteral("crossBuyer")).size(), 8);
        auto *more = route->findChild<StyledText *>(QStringLiteral("crossMore"));
        QVERIFY(more);
        QCOMPARE(more->text(), QStringLiteral("… و ۲ نفر دیگر"));
        shot(f, QStringLiteral("cross_account"));
        QVERIFY(f.answerConfirm(false));
        QVERIFY(processEventsUntil([page] { return !page->pageState()->state().importing; }));
        QCOMPARE(f.snack(), QString());
        QCOMPARE(db.contacts().count(), qint64(0));

        page->startImport();
        QVERIFY(f.answerConfirm(true));
        QCOMPARE(f.awaitSnack(), ExportImportTexts::importDone);
        QCOMPARE(db.contacts().count(), qint64(10));
        QVERIFY(ledger.pushedIds.isEmpty());
    }

    // A second press while an action's flow is on its way, its PIN dialog included, starts
    // nothing: one dialog, one file.
    void secondPressDoesNotStartASecondRun() {
        BackupScene scene;
        SettingsFixture &f = scene.f;
        QVERIFY(scene.page);
        scene.page->startExport();
        QVERIFY(f.awaitDialog());
        scene.page->startExport();
        QCoreApplication::processEvents();
        QCOMPARE(openRoutes(f), 1);
        QVERIFY(answerPin(f, kExportScreenPin));
        scene.page->startExport();
        QCOMPARE(f.awaitSnack().endsWith(ExportImportTexts::saved), true);
        QCoreApplication::processEvents();
        QCOMPARE(openRoutes(f), 0);
        QCOMPARE(scene.files.files().size(), 1);
    }

    // Work that takes a second shows its bar and cancel; the cancel stops it with nothing
    // written, and the page is usable again.
    void cancelStopsTheAction_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("backup export") << "export";
        QTest::newRow("CSV export") << "csv";
        QTest::newRow("restore") << "restore";
    }
    void cancelStopsTheAction() {
        QFETCH(QString, action);
        BackupScene scene;
        SettingsFixture &f = scene.f;
        ExportImportScreen *page = scene.page;
        QVERIFY(page);
        seedMany(scene.db(), 1500);
        ExportImportNotifier *notifier = page->pageState();
        QString progressName;
        QString cancelled;
        std::function<bool()> running;
        if (action == QLatin1String("export")) {
            page->startExport();
            QVERIFY(answerPin(f, kExportScreenPin));
            running = [notifier] { return notifier->state().exporting; };
            progressName = QStringLiteral("backupProgress");
            cancelled = ExportImportTexts::exportCancelled;
        } else if (action == QLatin1String("csv")) {
            page->exportCsv();
            running = [notifier] { return notifier->state().exportingCsv; };
            progressName = QStringLiteral("csvExportProgress");
            cancelled = ExportImportTexts::csvCancelled;
        } else {
            QVERIFY(!scene.exportAndEmpty().isEmpty());
            f.clearSnack();
            page->startImport();
            QVERIFY(answerPin(f, kExportScreenPin));
            running = [notifier] { return notifier->state().importing; };
            progressName = QStringLiteral("restoreProgress");
            cancelled = ExportImportTexts::importCancelled;
        }
        const QStringList before = scene.files.files();
        QVERIFY(running());
        auto *progress = page->findChild<QWidget *>(progressName);
        QVERIFY(progress);
        const QString cancelName = action == QLatin1String("restore") ? QStringLiteral("restoreCancel")
                                                                      : progressName + QStringLiteral("Cancel");
        auto *cancel = page->findChild<QAbstractButton *>(cancelName);
        QVERIFY(cancel);
        if (action != QLatin1String("restore")) QVERIFY(progress->isHidden());
        QVERIFY(cancel->isHidden() || !cancel->isVisibleTo(page));
        f.clock.advance(ExportImportNotifier::kProgressDelay);
        QVERIFY(running());
        QVERIFY(progress->isVisibleTo(page));
        QVERIFY(cancel->isVisibleTo(page));
        shot(f, QStringLiteral("progress_") + action);
        cancel->click();
        QCOMPARE(f.awaitSnack(), cancelled);
        QVERIFY(!running());
        QVERIFY(progress->isHidden() || action == QLatin1String("restore"));
        QCOMPARE(scene.files.files(), before);
        if (action == QLatin1String("restore")) {
            QCOMPARE(scene.db().localTransactions().count(), qint64(0));
            QVERIFY(scene.ledger.pushedIds.isEmpty());
        }
    }

    // A restore belongs to the account active when it began: once another account is the
    // active one, it writes nothing more and sends nothing with the other account's session.
    void restoreStaysWithItsAccount() {
        SettingsFixture f;
        TestExportFiles files;
        ScriptedPicker picker;
        LedgerStandIn ledger(f.server);
        f.signIn(kSeller, QStringLiteral("seller"));
        QJsonArray transactions;
        for (int i = 1; i <= 3; ++i)
            transactions.append(QJsonObject{{QStringLiteral("id"), i},
                                            {QStringLiteral("amount"), 1000 * i},
                                            {QStringLiteral("counterpartyHash"), kBuyer}});
        const QJsonObject envelope{
            {QStringLiteral("schema_version"), 2},
            {QStringLiteral("hash_id"), QStringLiteral("another-seller")},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("contacts"), QJsonArray{contactJson(1)}},
                                                 {QStringLiteral("transactions"), transactions}}}};
        QFile file(files.dir.filePath(QStringLiteral("backup.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(envelope).toJson());
        file.close();
        picker.path = file.fileName();
        ExportImportScreen *page = openPage(f);
        QVERIFY(page);
        page->startImport();
        QVERIFY(f.awaitDialog());
        // Another account becomes the active one while the restore asks its question.
        const QString other = QStringLiteral("seller-other");
        f.signIn(other, QStringLiteral("seller"));
        QVERIFY(f.answerConfirm(true));
        QCOMPARE(f.awaitSnack(), ExportImportTexts::importCancelled);
        QCOMPARE(f.database(kSeller).localTransactions().count(), qint64(0));
        QCOMPARE(f.database(other).localTransactions().count(), qint64(0));
        QVERIFY(ledger.pushedIds.isEmpty());
    }

    // While a restore runs, from its PIN to the end of its push, the active account stays:
    // the user's switch to another account, a second account's sign-in, a sign-out and
    // clearing the local data are refused with the reason, and the restore ends with every
    // sale on the server.
    void restoreHoldsTheAccount_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("whileSending");
        QTest::newRow("switch while sending") << "switch" << true;
        QTest::newRow("switch while writing") << "switch" << false;
        QTest::newRow("second sign-in while writing") << "sign-in" << false;
        QTest::newRow("second sign-in while sending") << "sign-in" << true;
        QTest::newRow("sign-out while writing") << "sign-out" << false;
        QTest::newRow("sign-out while sending") << "sign-out" << true;
        QTest::newRow("clearing local data while writing") << "clear" << false;
        QTest::newRow("clearing local data while sending") << "clear" << true;
    }
    void restoreHoldsTheAccount() {
        QFETCH(QString, change);
        QFETCH(bool, whileSending);
        BackupScene scene;
        SettingsFixture &f = scene.f;
        QVERIFY(scene.page);
        const QString other = QStringLiteral("buyer-other");
        const QString verifyPath = QStringLiteral("/api/v1/auth/otp/verify");
        awaitTask(AccountManager::instance().storeLinkedSession(QStringLiteral("token-other"), QStringLiteral("خریدار"),
                                                                other, QStringLiteral("refresh-other"),
                                                                QStringLiteral("buyer")));
        f.server.on("POST", verifyPath,
                    ScriptedResponse::json(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("acc-new")},
                                                       {QStringLiteral("refresh_token"), QStringLiteral("ref-new")},
                                                       {QStringLiteral("hash_id"), QStringLiteral("buyer-new")},
                                                       {QStringLiteral("role"), QStringLiteral("buyer")}}));
        ListenerHandle keepOtp = f.container.listen(otpFormProvider, nullptr, [](const OtpFormState &) {});
        std::shared_ptr<OtpFormNotifier> otp = otpFormProvider.notifier(f.container);
        otp->start(QStringLiteral("+989351112233"), false, true);
        otp->setCode(QStringLiteral("123456"));
        LocalAccount target;
        for (const LocalAccount &account : AccountManager::instance().accounts())
            if (account.hashId == other) target = account;
        QCOMPARE(target.hashId, other);

        std::optional<SettingsActions::Outcome> outcome;
        const auto during = [&] {
            if (change == QLatin1String("sign-in")) {
                otp->verify();
                return;
            }
            QCoro::Task<SettingsActions::Outcome> asked =
                change == QLatin1String("switch")     ? SettingsActions::switchToAccount(&f.container, target)
                : change == QLatin1String("sign-out") ? SettingsActions::signOut(&f.container)
                                                      : SettingsActions::clearLocalData(&f.container);
            runDetached(
                [](std::optional<SettingsActions::Outcome> *into,
                   QCoro::Task<SettingsActions::Outcome> task) -> QCoro::Task<void> {
                    *into = co_await std::move(task);
                }(&outcome, std::move(asked)),
                QStringLiteral("account change"));
        };
        const int count = 40;
        const QString message = restoreInterrupted(scene, count, whileSending, during);
        shot(f, QStringLiteral("restore_held_") + change);
        QCOMPARE(message, ExportImportTexts::importDone);
        if (change == QLatin1String("sign-in")) {
            QCOMPARE(otp->state().errorText, ExportImportTexts::accountHeld);
            QVERIFY(!otp->state().verifying);
            QCOMPARE(f.server.countOf(verifyPath), 0);
        } else {
            QVERIFY(processEventsUntil([&] { return outcome.has_value(); }));
            QCOMPARE(*outcome, (SettingsActions::Outcome{ExportImportTexts::accountHeld, {}, {}}));
        }
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kSeller));
        QVERIFY(AccountManager::instance().activeAccount()->isLoggedIn);
        QCOMPARE(scene.db().localTransactions().count(), qint64(count));
        QCOMPARE(pendingRows(scene.db()), qint64(0));
        const QList<qint64> &pushed = scene.ledger.pushedIds;
        QCOMPARE(QSet<qint64>(pushed.begin(), pushed.end()).size(), count);
        // Once the restore has ended, the account may change again.
        QVERIFY(!AccountHold::refusal());
    }

    // A restored sale that is gone from the database before its turn to be sent (here every
    // row is removed while the first is on its way) is not counted as restored: the restore
    // says how many did not come back, never that it is complete.
    void aSaleGoneBeforeItsPushIsNotRestored() {
        BackupScene scene;
        QVERIFY(scene.page);
        AppDatabase &db = scene.db();
        const QString message = restoreInterrupted(scene, 5, true, [&db] { db.localTransactions().deleteAll(); });
        QCOMPARE(scene.ledger.pushedIds.size(), 1);
        QCOMPARE(message, ExportImportTexts::importNotRestored(4, 0));
    }

    // Two sales of a restore the server refused "will be sent later": a switch to the other
    // account first sends them, and when the server still refuses them, the user is asked;
    // keeping them keeps the account and the two rows, letting them go switches.
    void salesToBeSentLaterAreAskedAboutBeforeASwitch() {
        BackupScene scene;
        QVERIFY(scene.page);
        seedMany(scene.db(), 2);
        QVERIFY(!scene.exportAndEmpty().isEmpty());
        scene.ledger.refused = {scene.ids.at(0), scene.ids.at(1)};
        QCOMPARE(importThroughPage(scene.f, scene.page, kExportScreenPin), ExportImportTexts::importNotSent(2));
        const QString other = QStringLiteral("buyer-later");
        awaitTask(AccountManager::instance().storeLinkedSession(QStringLiteral("token-later"), QStringLiteral("خریدار"),
                                                                other, QStringLiteral("refresh-later"),
                                                                QStringLiteral("buyer")));
        LocalAccount target;
        for (const LocalAccount &account : AccountManager::instance().accounts())
            if (account.hashId == other) target = account;

        QObject prompt;
        UnsentWorkGuard &guard = UnsentWorkGuard::instance();
        guard.setPrompt(&prompt);
        QList<UnsentWork> asked;
        bool goOn = false;
        QObject::connect(&guard, &NotifierBase::changed, &prompt, [&] {
            if (guard.state().step != UnsentWorkGuardState::Step::asking) return;
            asked << guard.state().left;
            QTimer::singleShot(0, &prompt, [&] { UnsentWorkGuard::instance().answer(goOn); });
        });
        QCOMPARE(awaitTask(SettingsActions::switchToAccount(&scene.f.container, target)), SettingsActions::Outcome{});
        QCOMPARE(asked, (QList<UnsentWork>{UnsentWork{2, 0}}));
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(kSeller));
        QCOMPARE(pendingRows(scene.db()), qint64(2));

        goOn = true;
        awaitTask(SettingsActions::switchToAccount(&scene.f.container, target));
        QCOMPARE(asked.size(), 2);
        QCOMPARE(AccountManager::instance().activeAccountId(), std::optional<QString>(other));
        QCOMPARE(scene.db().localTransactions().count(), qint64(0));
    }

    // When the server ends the account's session in the middle of a restore (a sign-out that
    // cannot be refused), the restore stops at its next step: it writes nothing into the
    // emptied database, and it says that it stopped and why, neither "cancelled" nor "sent
    // later".
    void restoreStopsWhenTheSessionEnds_data() {
        QTest::addColumn<bool>("whileSending");
        QTest::newRow("while writing") << false;
        QTest::newRow("while sending") << true;
    }
    void restoreStopsWhenTheSessionEnds() {
        QFETCH(bool, whileSending);
        BackupScene scene;
        QVERIFY(scene.page);
        std::shared_ptr<bool> signedOut = std::make_shared<bool>(false);
        const auto during = [signedOut] {
            runDetached(
                [](std::shared_ptr<bool> flag) -> QCoro::Task<void> {
                    co_await AccountManager::instance().signOut(kSeller);
                    *flag = true;
                }(signedOut),
                QStringLiteral("forced sign-out"));
        };
        const int count = 40;
        const QString message = restoreInterrupted(scene, count, whileSending, during);
        QVERIFY(processEventsUntil([signedOut] { return *signedOut; }));
        const QList<qint64> &pushed = scene.ledger.pushedIds;
        if (whileSending) {
            QVERIFY(!pushed.isEmpty() && pushed.size() < count);
            // The sale on its way when the session ended reached the server, but the wipe of
            // the account's database aborted its request before the answer came: nothing tells
            // the restore that it was taken, so it is named among those that were not.
            QCOMPARE(message, ExportImportTexts::importStoppedSending(count - int(pushed.size()) + 1));
        } else {
            QCOMPARE(message, ExportImportTexts::importStopped);
            QVERIFY(pushed.isEmpty());
        }
        QVERIFY(!AccountManager::instance().activeAccountId());
        QCOMPARE(scene.db().localTransactions().count(), qint64(0));
        QCOMPARE(scene.db().contacts().count(), qint64(0));
        QVERIFY(!AccountHold::refusal());
    }

    // Three files with the byte-order mark; a formula-like name is kept as text; the
    // transaction's Jalali date is its local day.
    void csvExport() {
        SettingsFixture f;
        TestExportFiles files;
        f.signIn(kSeller, QStringLiteral("seller"));
        AppDatabase &db = f.database(kSeller);
        const QDateTime lateEvening(QDate(2024, 3, 19), QTime(23, 0));
        db.contacts().insert(
            ContactsCompanion::insert(kBuyer, QStringLiteral("=1+2"), QStringLiteral("buyer"), lateEvening));
        db.localTransactions().insert(LocalTransactionsCompanion::insert(QStringLiteral("credit"), 1500.9, kBuyer,
                                                                         lateEvening, lateEvening, lateEvening,
                                                                         QStringLiteral("a, \"b\"")));
        ExportImportScreen *page = openPage(f);
        QVERIFY(page);
        f.clearSnack();
        page->exportCsv();
        QCOMPARE(f.awaitSnack(), ExportImportTexts::csvSaved);
        shot(f, QStringLiteral("csv_saved"));
        const QStringList expected{exportFilename(QStringLiteral("contacts")),
                                   exportFilename(QStringLiteral("installments")),
                                   exportFilename(QStringLiteral("transactions"))};
        QCOMPARE(files.files(), expected);
        for (const QString &name : expected) QVERIFY(files.read(name).startsWith("\xEF\xBB\xBF"));
        const QString contacts = QString::fromUtf8(files.read(expected.at(0)).mid(3));
        QVERIFY(contacts.startsWith(QStringLiteral("hash_id,display_name,role,share_enabled,created_at\n")));
        QVERIFY(contacts.contains(QStringLiteral("\nbuyer-a,'=1+2,buyer,false,")));
        const QString transactions = QString::fromUtf8(files.read(expected.at(2)).mid(3));
        QVERIFY(transactions.contains(QStringLiteral(",credit,1500,buyer-a,\"a, \"\"b\"\"\",۱۴۰۲/۱۲/۲۹,")));
        OverlayHost::of(f.window())->currentSnackBar()->data().onAction();
        QCoreApplication::processEvents();
        QCOMPARE(files.shared.size(), 3);
        QCOMPARE(files.mimeTypes, QStringList{QStringLiteral("text/csv")});
    }

    void csvImport_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("contacts"); // hash|name|role, by hash
        QTest::newRow("the export's own file")
            << QByteArray("\xEF\xBB\xBFhash_id,display_name,role,share_enabled,created_at\n"
                          "h1,\"Ali, Jr\",buyer,false,2024-01-01T00:00:00\n"
                          "h2,\"Say \"\"hi\"\"\",seller,true,2024-01-01T00:00:00\n")
            << ExportImportTexts::csvImported(2) << QStringList{"h1|Ali, Jr|buyer", "h2|Say \"hi\"|seller"};
        QTest::newRow("columns by the header's names")
            << QByteArray("display_name,hash_id,role\nعلی,h1,buyer\n") << ExportImportTexts::csvImported(1)
            << QStringList{"h1|علی|buyer"};
        QTest::newRow("CRLF with three columns")
            << QByteArray("hash_id,display_name,role\r\nh1,Ali,buyer\r\nh2,Sara,seller\r\n")
            << ExportImportTexts::csvImported(2) << QStringList{"h1|Ali|buyer", "h2|Sara|seller"};
        QTest::newRow("the transactions file")
            << QByteArray("id,type,amount,counterparty_hash,description,transaction_date,status,created_at\n"
                          "1,debit,5,h1,,x,synced,y\n")
            << ExportImportTexts::csvTransactions << QStringList();
        QTest::newRow("an unknown header")
            << QByteArray("foo,bar\n1,2\n") << ExportImportTexts::csvImported(0) << QStringList();
        QTest::newRow("a blank file") << QByteArray("\n  \r\n\n") << QString() << QStringList();
        QTest::newRow("malformed UTF-8") << QByteArray("hash_id,display_name\n\xFF\xFE,x\n")
                                         << ExportImportTexts::csvImportFailed +
                                                QStringLiteral("FormatError: malformed UTF-8")
                                         << QStringList();
    }
    void csvImport() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFETCH(QStringList, contacts);
        SettingsFixture f;
        ScriptedPicker picker;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("contacts.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        picker.path = path;
        f.signIn(kSeller, QStringLiteral("seller"));
        AppDatabase &db = f.database(kSeller);
        ExportImportScreen *page = openPage(f);
        QVERIFY(page);
        f.clearSnack();
        awaitTask(page->pageState()->importCsv());
        QCoreApplication::processEvents();
        QCOMPARE(picker.lastExtensions, QStringList{QStringLiteral("csv")});
        if (!message.startsWith(ExportImportTexts::csvImportFailed))
            QCOMPARE(f.snack(), message);
        else
            QVERIFY(f.snack().startsWith(ExportImportTexts::csvImportFailed));
        QStringList stored;
        for (const db::Contact &c : db.contacts().select({}, {db.contacts().hashId.asc()}))
            stored << c.hashId + u'|' + c.displayName + u'|' + c.role;
        QCOMPARE(stored, contacts);
        QVERIFY(!page->pageState()->state().importingCsv);
    }

    // The PIN dialog's checks; digits of any script count.
    void pinChecks_data() {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<bool>("asksRepeat");
        QTest::addColumn<QString>("error");
        QTest::newRow("five digits") << "12345"
                                     << "12345" << true << ExportImportTexts::pinLength;
        QTest::newRow("repeat differs") << "1234"
                                        << "1235" << true << ExportImportTexts::pinMismatch;
        QTest::newRow("Persian digits") << "۱۲۳۴۵۶"
                                        << "123456" << true << QString();
        QTest::newRow("import asks once") << "1234"
                                          << "" << false << QString();
    }
    void pinChecks() {
        QFETCH(QString, pin);
        QFETCH(QString, repeat);
        QFETCH(bool, asksRepeat);
        QFETCH(QString, error);
        const std::optional<QString> again = asksRepeat ? std::optional<QString>(repeat) : std::nullopt;
        QCOMPARE(ExportImportNotifier::pinError(pin, again), error);
    }
};

TESSARO_TEST(ExportImportScreenTest)
#include "export_import_screen_test.moc"
